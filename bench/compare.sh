#!/usr/bin/env bash
# Measures one change to the sort against the sort without it, with the
# field's tools, and keeps their raw output for a person to read and cite:
#
# - Google Benchmark: the sort at the sizes and shapes below, the two builds
#   in turn round after round (each round with the library's repetitions and
#   random interleaving), as the JSON it writes; then its compare.py, whose
#   U test says per benchmark whether the two differ beyond their spread;
# - cachegrind: instructions, simulated first- and last-level data misses
#   and mispredicted branches of one sort, the same from run to run;
# - hyperfine: the whole program on 1 000 and 300 000 numbers, and 1 000
#   sorts in a row through the library at 2^14 and 2^16 values with the page
#   faults they took after the first, as its JSON.
#
#   bench/compare.sh NAME TUNE            HEAD as it ships against HEAD tuned
#   bench/compare.sh NAME --base COMMIT   COMMIT against HEAD
#
# TUNE is what MERGE_TUNE takes: statements on the tunables t of
# src/merge.h, such as t.blockmax=16. The results go to bench/results/NAME/,
# "base" the build without the change and "new" the one with it. Only a
# committed tree is measured, so that the results name what they are of.
# The timed runs are pinned to one core, the last or BENCHCORE; ROUNDS (3)
# and REPS (4) set how many runs each build's benchmark gets.
set -euo pipefail
cd "$(dirname "$0")/.."
(($# == 2 || $# == 3)) || { sed -n 's/^#   \?//p' "$0" | sed -n '/^bench/p' >&2; exit 2; }
name=$1
if [ "$2" = --base ]; then
    base=$(git rev-parse --verify "$3^{commit}") tune=
else
    base= tune=$2
fi
rounds=${ROUNDS:-3} reps=${REPS:-4}
py=/usr/bin/python3 # Debian's, which has the modules compare.py needs
compare=/usr/share/benchmark/compare.py
for tool in valgrind hyperfine taskset "$py" "$compare"; do
    [ -e "$tool" ] || command -v "$tool" > /dev/null ||
        { echo "compare.sh: $tool is missing (./prereqs.sh bench)" >&2; exit 1; }
done
git diff --quiet HEAD || { echo "compare.sh: measures only a committed tree: commit first" >&2; exit 1; }
out=bench/results/$name
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=(taskset -c "${BENCHCORE:-$(($(nproc) - 1))}")

# The two builds, each from a tree of its own: HEAD's, and BASE's or HEAD's
# again. A base from before a benchmark changed is timed by HEAD's.
build() { # build NAME COMMIT TUNE
    mkdir "$work/$1.src"
    git archive "$2" | tar -x -C "$work/$1.src"
    cp bench/*.cpp bench/*.c bench/CMakeLists.txt "$work/$1.src/bench/"
    cmake -S "$work/$1.src" -B "$work/$1" --preset release -DMERGE_TUNE="$3" > "$work/$1.log" 2>&1 &&
        cmake --build "$work/$1" --target merge sort-bench sortonce withargs noop >> "$work/$1.log" 2>&1 ||
        { cat "$work/$1.log"; exit 1; }
}
build base "${base:-HEAD}" ""
build new HEAD "$tune"
if cmp -s "$work/base/merge" "$work/new/merge"; then
    echo "compare.sh: both builds make the same program: nothing to measure" >&2
    exit 1
fi
mkdir -p "$out"
{
    bench/machine.sh "$work/new"
    echo "command: bench/compare.sh $*"
    echo "new: $(git rev-parse HEAD)${tune:+ with MERGE_TUNE=$tune}"
    echo "base: ${base:-$(git rev-parse HEAD) as it ships}"
    echo "sort: $rounds rounds of $reps repetitions each, the builds in turn, pinned to core ${pin[2]}"
} > "$out/about.txt"

# The sort, the builds in turn so that the machine's drift touches both.
filter='^(random/mergesort/(256|1024|16384|65536|1048576|16777216)|(ascending|descending|organpipe|fewdistinct|allequal)/mergesort/1048576)$'
for ((r = 0; r < rounds; ++r)); do
    for b in base new; do
        "${pin[@]}" "$work/$b/bench/sort-bench" --benchmark_filter="$filter" --benchmark_repetitions="$reps" \
            --benchmark_enable_random_interleaving=true --benchmark_out="$work/$b.$r.json" \
            --benchmark_out_format=json > /dev/null
    done
done
# Each build's rounds as one run of all their repetitions, with their
# medians in place of the library's aggregates of each round, which
# compare.py sets beside each other with the U test's p-value.
for b in base new; do
    "$py" -c '
import json, statistics, sys
runs = [json.load(open(f)) for f in sys.argv[2:]]
reps = [b for r in runs for b in r["benchmarks"] if b["run_type"] == "iteration"]
medians = []
for name in dict.fromkeys(b["run_name"] for b in reps):
    mine = [b for b in reps if b["run_name"] == name]
    m = dict(mine[0], name=name + "_median", run_type="aggregate", aggregate_name="median", aggregate_unit="time",
             repetitions=len(mine))
    for key in ("real_time", "cpu_time", "ns/value"):
        m[key] = statistics.median(b[key] for b in mine)
    medians.append(m)
runs[0]["benchmarks"] = reps + medians
json.dump(runs[0], open(sys.argv[1], "w"), indent=1)' "$out/sort.$b.json" "$work/$b".*.json
done
"$py" "$compare" --no-color -a benchmarks "$out/sort.base.json" "$out/sort.new.json" > "$out/sort.compare.txt"

# The counts of one sort: those of a run that only draws the input come off
# those of the run that sorts it too.
for b in base new; do
    for run in "random 1024" "random 16384" "random 1048576" "ascending 1048576" "descending 1048576"; do
        read -r shape n <<< "$run"
        for sort in 0 1; do
            valgrind --tool=cachegrind --cache-sim=yes --branch-sim=yes \
                --cachegrind-out-file="$work/cg.$b.$shape.$n.$sort" "$work/$b/bench/sortonce" "$shape" "$n" "$sort" \
                2> /dev/null &
        done
    done
done
wait
{
    echo "counts of one sort under cachegrind: instructions, D1 and LL data misses, mispredicted branches"
    printf '%-6s %-20s %14s %12s %12s %12s\n' build run instructions D1-misses LL-misses mispredicts
    for f in "$work"/cg.*.1; do
        IFS=. read -r _ b shape n _ <<< "${f##*/}"
        paste <(sed -n 's/^summary: //p' "$f" | tr ' ' '\n') <(sed -n 's/^summary: //p' "${f%1}0" | tr ' ' '\n') |
            paste <(sed -n 's/^events: //p' "$f" | tr ' ' '\n') - |
            awk -v b="$b" -v run="$shape/$n" '{ c[$1] = $2 - $3 }
                END { printf "%-6s %-20s %14d %12d %12d %12d\n", b, run, c["Ir"], c["D1mr"] + c["D1mw"],
                      c["DLmr"] + c["DLmw"], c["Bcm"] + c["Bim"] }'
    done | sort -k2,2 -k1,1
} > "$out/counts.txt"

# The whole program, from exec to exit, on random numbers over the whole
# range, each run started by withargs, which reads them from a file; a
# 64 MiB stack lets exec take 300 000 of them. noop, which takes the same
# arguments and does nothing, is what exec itself costs, so that the work
# above it can be set beside the other build's.
for n in 1000 300000; do
    awk -v n="$n" 'BEGIN { srand(n); for (i = 0; i < n; i++) printf "%d\n", int(rand() * 4294967296) - 2147483648 }' > "$work/args.$n"
    runs=$((n > 1000 ? 40 : 300))
    (ulimit -s 65536 && "${pin[@]}" hyperfine -N --warmup 5 --runs "$runs" --style basic \
        --export-json "$out/program.$n.json" -n base "$work/new/bench/withargs $work/args.$n $work/base/merge" \
        -n new "$work/new/bench/withargs $work/args.$n $work/new/merge" \
        -n noop "$work/new/bench/withargs $work/args.$n $work/new/bench/noop" > "$out/program.$n.txt")
done
# Sort after sort through the library: 1 000 sorts in a row in one process,
# timed whole, and the page faults each build's sorts took after the first.
for n in 16384 65536; do
    "${pin[@]}" hyperfine -N --warmup 1 --runs 10 --style basic --export-json "$out/repeat.$n.json" \
        -n base "$work/base/bench/sortonce random $n 1 1000" -n new "$work/new/bench/sortonce random $n 1 1000" \
        > "$out/repeat.$n.txt"
    for b in base new; do
        echo "$b: $("$work/$b/bench/sortonce" random "$n" 1 1000)"
    done >> "$out/repeat.$n.txt"
done
cat "$out/about.txt" "$out/sort.compare.txt" "$out/counts.txt" "$out"/program.*.txt "$out"/repeat.*.txt
