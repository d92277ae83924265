#!/usr/bin/env bash
# Measures what each of the sort's tunables and special paths pays: each
# variant is the release build of this commit with one definition that src/
# reads (MERGE_VARIANT), setting a tunable otherwise or taking a path out,
# set beside the build as it is ("default") in the same run. Three measures:
#
# - counts under valgrind's cachegrind, which are the same from run to run:
#   instructions, simulated first-level and last-level data misses and
#   mispredicted branches, of one sort (bench/sortonce, less the drawing of
#   its input) and of the whole program;
# - the sort benchmark's time, every variant in turn round after round,
#   pinned to one core, each round's time as a ratio to the default's in the
#   same round;
# - the whole program's time above exec, the same way, through proctime.
#
# A ratio is reported as the median over the rounds with the first and third
# quartiles, so that a reader sees whether a gain is beyond the spread. The
# rounds are paired by hand, since the tools that time whole commands
# (hyperfine, GNU time) time one command after another, not round by round.
#
#   bench/tunables.sh [ROUNDS [BASELINE]]     (default 7 rounds)
#   bench/tunables.sh --check                 (each variant only compiled)
#
# Only a committed tree is measured, so that the results name the commit
# they are of: the variants are built from HEAD, and BASELINE, a commit,
# adds its build as one more variant, for comparing the tree with an
# earlier state of itself. The timed runs are pinned to the last core, or
# to core BENCHCORE where that is set; each round's order comes from seed
# ORDERSEED (1) plus the round. VARIANTS="NAME ..." measures only those
# variants beside the default.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
baseline=${2:-}
work=$(mktemp -d)
# Where a step fails, what was measured stays for a look.
trap 'status=$?; if ((status == 0)); then rm -rf "$work"; else echo "tunables.sh: raw results kept in $work" >&2; fi' EXIT

# NAME|DEFINITIONS: one variant, its definitions separated by ';'. src/
# holds the #if each one takes; a variant that leaves the program as the
# default's is refused where it is measured.
variants=(
    "default|"
    "blockmax=512|t.blockmax=512"
    "blockmax=1024|t.blockmax=1024"
    "blockmax=2048|t.blockmax=2048"
    "blockmax=4096|t.blockmax=4096"
    "blockmax=16384|t.blockmax=16384"
    "noblock|t.blockmax=0"
    "nostagger|t.stagger=0"
    "nohugepages|t.hugepages=false"
    "nofixedbodies|t.fixedbodies=false"
    "nosmallbodies|t.smallbodies=false"
)
# VARIANTS, when set, names the variants to measure (default always).
if [ -n "${VARIANTS:-}" ]; then
    kept=()
    for v in "${variants[@]}"; do
        case " default $VARIANTS " in *" ${v%%|*} "*) kept+=("$v") ;; esac
    done
    variants=("${kept[@]}")
fi

# The tunables as this tree sets them, NAME=VALUE each, from the definitions
# that src/merge.h makes when a build gives none.
defaults() {
    "${CXX:-c++}" -std=c++20 -E -dM -x c++ src/merge.h |
        sed -n 's/^#define MERGE_\([A-Z]*\) \([0-9]*\)$/\1=\2/p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ' | sed 's/ $//'
}

# --check: only that the sources compile, warnings as errors, with each
# variant's definitions, as the tests run it.
if [ "$rounds" = --check ]; then
    for v in "${variants[@]}"; do
        IFS='|' read -r name defs <<< "$v"
        flags=()
        IFS=';' read -ra list <<< "$defs"
        for d in "${list[@]}"; do flags+=("-D$d"); done
        for unit in src/*.cpp; do
            "${CXX:-c++}" -std=c++20 -c -o /dev/null -Wall -Wextra -Werror -I src "${flags[@]}" "$unit" ||
                { echo "tunables.sh: $name does not compile" >&2; exit 1; }
        done
        echo "$name: builds"
    done
    echo "defaults: $(defaults)"
    exit 0
fi
git diff --quiet HEAD 2> /dev/null ||
    { echo "tunables.sh: measures only a committed tree: commit first" >&2; exit 1; }
command -v valgrind > /dev/null || { echo "tunables.sh: valgrind is missing (./prereqs.sh bench)" >&2; exit 1; }
kernel='^(random/mergesort/(256|1024|16384|262144|1048576|16777216)|(ascending|descending|organpipe|fewdistinct|allequal)/mergesort/1048576)$'
counted=("random 1024" "random 16384" "random 1048576" "ascending 1048576" "descending 1048576")
programs=(3 1000 300000)

bench/machine.sh build/release
echo "defaults: $(defaults)"
echo "commit: $(git rev-parse HEAD)"
orderseed=${ORDERSEED:-1}
echo "rounds: $rounds, each variant in turn within a round, in an order drawn from seed $orderseed + the round, pinned to one core where taskset is there"
pin=()
command -v taskset > /dev/null && pin=(taskset -c "${BENCHCORE:-$(($(nproc) - 1))}")

# The variants' builds, each from the commit's tree, in a folder of its own.
git archive HEAD | (mkdir "$work/tree" && tar -x -C "$work/tree")
if [ -n "$baseline" ]; then
    variants+=("$(git rev-parse --short "$baseline")|git")
fi
names=()
for v in "${variants[@]}"; do
    IFS='|' read -r name defs <<< "$v"
    names+=("$name")
    src=$work/tree
    if [ "$defs" = git ]; then
        # The commit's tree, timed by this tree's sort benchmark: another
        # benchmark would time it on other inputs.
        src=$work/$name.tree
        mkdir "$src"
        git archive "$name" | tar -x -C "$src"
        cp bench/sort-bench.cpp "$src/bench/"
        defs=
    fi
    cmake -S "$src" -B "$work/$name" --preset release -DMERGE_TUNE="$defs" > "$work/$name.log" 2>&1 &&
        cmake --build "$work/$name" --target merge sort-bench plain noop proctime >> "$work/$name.log" 2>&1 ||
        { cat "$work/$name.log"; exit 1; }
    # A baseline from before sortonce: the tree's own stands in, on the
    # baseline's sort, which it links with.
    if ! cmake --build "$work/$name" --target sortonce >> "$work/$name.log" 2>&1; then
        cp bench/sortonce.cpp "$src/bench/" && printf '\nadd_executable(sortonce sortonce.cpp)\ntarget_link_libraries(sortonce PRIVATE mergesupport)\n' >> "$src/bench/CMakeLists.txt" &&
            cmake --build "$work/$name" --target sortonce >> "$work/$name.log" 2>&1 || { cat "$work/$name.log"; exit 1; }
    fi
    objcopy -O binary -j .text "$work/$name/merge" "$work/$name.code"
    if [ "$name" != default ] && cmp -s "$work/$name.code" "$work/default.code"; then
        echo "tunables.sh: $name builds the same program as the default: its #if is gone, or the tree has its value" >&2
        exit 1
    fi
    size -A "$work/$name/merge" | awk '$1 == ".text" { print $2 }' > "$work/$name.text"
done

numbers() {
    awk -v n="$1" 'BEGIN { srand(n); for (i = 0; i < n; i++) printf "%d\n", int(rand() * 4294967296) - 2147483648 }'
}
for n in "${programs[@]}"; do
    numbers "$n" > "$work/args.$n"
done

# The counts: every run at once, since what cachegrind counts does not
# depend on the machine's load.
cg=(valgrind --tool=cachegrind --cache-sim=yes --branch-sim=yes)
jobs=()
for name in "${names[@]}"; do
    for c in "${counted[@]}"; do
        read -r shape n <<< "$c"
        for sort in 0 1; do
            jobs+=("${cg[*]} --cachegrind-out-file=$work/cg.$name.$shape.$n.$sort $work/$name/bench/sortonce $shape $n $sort")
        done
    done
    for n in "${programs[@]}"; do
        jobs+=("ulimit -s 65536 && ${cg[*]} --cachegrind-out-file=$work/cg.$name.program.$n $work/$name/merge \$(cat $work/args.$n) > /dev/null")
    done
done
printf '%s\n' "${jobs[@]}" | xargs -d '\n' -P "$(nproc)" -I{} bash -c '{} 2> /dev/null' ||
    { echo "tunables.sh: a counted run failed" >&2; exit 1; }

# The variants in the order of round r: drawn afresh each round from a seed
# of its own, so that no variant always comes first or right after another
# (a list turned by r places keeps each one right after the same one).
inturn() {
    printf '%s\n' "${names[@]}" | awk -v seed="$((orderseed + $1))" 'BEGIN { srand(seed) } { print rand() "\t" $0 }' |
        sort -k1,1 | cut -f2-
}

# The sort benchmark, the variants in turn, round after round, so that the
# machine's drift touches all alike.
for ((r = 0; r < rounds; ++r)); do
    for name in $(inturn "$r"); do
        "${pin[@]}" "$work/$name/bench/sort-bench" --benchmark_filter="$kernel" \
            --benchmark_out="$work/$name.$r.json" --benchmark_out_format=json > /dev/null 2>&1
    done
done

# The whole program, round after round: in each, proctime runs every
# variant and exec alone (noop) in turn, so that each one's work above exec
# comes as a ratio to the default's in that round.
for n in 1000 300000; do
    runs=$((n > 1000 ? 5 : 100))
    for ((r = 0; r < rounds; ++r)); do
        cmds=(-- noop "$work/default/bench/noop")
        for name in $(inturn "$r"); do
            cmds+=(-- "$name" "$work/$name/merge")
        done
        "${pin[@]}" "$work/default/bench/proctime" "$runs" "$work/args.$n" 64 "${cmds[@]}" > "$work/proc.$n.$r"
    done
done

python3 - "$work" "$rounds" "${names[@]}" <<'PY'
import glob, json, os, statistics, sys
work, rounds, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]


def quartiles(xs):
    if len(xs) < 2:
        return xs[0], xs[0], xs[0]
    q = statistics.quantiles(xs, n=4, method="inclusive")
    return statistics.median(xs), q[0], q[2]


print()
print("sort kernel: ns per value, the median over the rounds; each round's time as a ratio to the default's")
print("in that round, the median and quartiles; and the program's text bytes")
print("%-16s %-10s %8s %10s %7s %7s %7s %8s" % ("variant", "shape", "n", "ns/value", "ratio", "q1", "q3", "text"))
times = {}
for name in names:
    for r in range(rounds):
        for b in json.load(open("%s/%s.%d.json" % (work, name, r)))["benchmarks"]:
            shape, _, n = b["run_name"].split("/")
            times.setdefault((name, shape, int(n)), []).append(1e9 * b["ns/value"])
for name in names:
    text = open("%s/%s.text" % (work, name)).read().strip()
    for (v, shape, n), t in sorted(times.items()):
        if v != name:
            continue
        ratios = [x / y for x, y in zip(t, times[("default", shape, n)])]
        print("%-16s %-10s %8d %10.2f %7.3f %7.3f %7.3f %8s" % ((name, shape, n, statistics.median(t))
                                                              + quartiles(ratios) + (text,)))

for n in (1000, 300000):
    print()
    print("whole program, n = %d: the work above exec on wall and on CPU time as a ratio to the default's," % n)
    print("round by round, the median and quartiles; faults and peak KiB, medians over the rounds")
    print("%-16s %7s %7s %7s %7s %7s %7s %8s %8s" % ("variant", "wall", "q1", "q3", "cpu", "q1", "q3", "faults",
                                                    "peak"))
    rows = {}
    for r in range(rounds):
        lines = open("%s/proc.%d.%d" % (work, n, r)).read().splitlines()
        cols = lines[0].split()
        for line in lines[1:]:
            f = line.split()
            rows.setdefault(f[0], []).append(dict(zip(cols[1:], (float(x) for x in f[1:]))))
    def above(name, col):
        return [x[col] - z[col] for x, z in zip(rows[name], rows["noop"])]
    for name in names:
        rs = rows[name]
        wall = quartiles([x / y for x, y in zip(above(name, "wall-ms"), above("default", "wall-ms"))])
        cpu = quartiles([x / y for x, y in zip(above(name, "cpu-ms"), above("default", "cpu-ms"))])
        print("%-16s %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %8.0f %8.0f" % ((name,) + wall + cpu + (
            statistics.median(x["faults"] for x in rs), statistics.median(x["peak-KiB"] for x in rs))))


def summary(path):
    events = summ = None
    for line in open(path):
        if line.startswith("events:"):
            events = line.split()[1:]
        elif line.startswith("summary:"):
            summ = [int(x) for x in line.split()[1:]]
    c = dict(zip(events, summ))
    return {"ir": c["Ir"], "d1": c["D1mr"] + c["D1mw"], "ll": c["DLmr"] + c["DLmw"], "bmiss": c["Bcm"] + c["Bim"]}


print()
print("counts under cachegrind: instructions, first-level and last-level data misses, mispredicted branches;")
print("of one sort (less the drawing of its input), and of the whole program")
print("%-16s %-22s %14s %12s %12s %12s" % ("variant", "run", "instructions", "D1-misses", "LL-misses", "mispredicts"))
for name in names:
    for path in sorted(glob.glob("%s/cg.%s.*" % (work, name))):
        rest = os.path.basename(path)[len("cg.%s." % name):].split(".")
        if rest[0] == "program":
            label, c = "program/%s" % rest[1], summary(path)
        elif rest[2] == "1":
            a, b = summary(path), summary(path[:-1] + "0")
            label, c = "sort/%s/%s" % (rest[0], rest[1]), {k: a[k] - b[k] for k in a}
        else:
            continue
        print("%-16s %-22s %14d %12d %12d %12d" % (name, label, c["ir"], c["d1"], c["ll"], c["bmiss"]))
PY
