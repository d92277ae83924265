#!/usr/bin/env bash
# Measures the sort's tunables against the values around them: each
# variant is the release build of a scratch copy of this tree with one
# tunable changed, timed by the sort benchmark on random input at a few
# sizes and on ascending input, with the size of the program's code beside
# it, and then the whole program of each on one long command line. The
# counts of the sort's own block and of the fixed bodies trade the speed of
# a sort against what it holds in memory and what must be loaded before
# main; populatemin's gain shows only in a whole run, where pages are fresh. Prints, after the heading lines, one line a variant and size: the
# variant, the shape, n, the median ns per value over the rounds and their
# coefficient of variation, and the program's text bytes.
#
#   bench/tunables.sh [ROUNDS]      (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# NAME CMAKE_ARGUMENT SED_EXPRESSION: one variant; the expression edits
# src/merge.cpp, and a variant whose expression changes nothing is an error.
variants=(
    "default||"
    "arenamax=0|-DMERGE_ARENA_MAX=0|"
    "arenamax=512|-DMERGE_ARENA_MAX=512|"
    "arenamax=1024|-DMERGE_ARENA_MAX=1024|"
    "arenamax=2048|-DMERGE_ARENA_MAX=2048|"
    "arenamax=16384|-DMERGE_ARENA_MAX=16384|"
    "copyloopmax=0||s/copyloopmax = 4;/copyloopmax = 0;/"
    "copyloopmax=8||s/copyloopmax = 4;/copyloopmax = 8;/"
    "copyloopmax=16||s/copyloopmax = 4;/copyloopmax = 16;/"
    "stagger=0||s|stagger = 64 / sizeof(int);|stagger = 0;|"
    "nofixedbodies||/case [45]: return sortbody(a, fixed<[45]>{}, p, place);/d"
    "populatemin=32K||s/populatemin = std::size_t{128} << 10;/populatemin = std::size_t{32} << 10;/"
    "populatemin=512K||s/populatemin = std::size_t{128} << 10;/populatemin = std::size_t{512} << 10;/"
    "populatemin=none||s/populatemin = std::size_t{128} << 10;/populatemin = SIZE_MAX;/"
)
filter='^(random/mergesort/(1024|16384|262144|1048576)|ascending/mergesort/1048576)$'

bench/machine.sh build/release
echo "rounds: $rounds, each variant in turn within a round, pinned to one core where taskset is there"
pin=()
command -v taskset > /dev/null && pin=(taskset -c "$(($(nproc) - 1))")
names=()
for v in "${variants[@]}"; do
    IFS='|' read -r name arg edit <<< "$v"
    names+=("$name")
    tree=$work/$name
    mkdir -p "$tree"
    # The tree's files: what git tracks in a checkout, what MANIFEST lists in
    # an unpacked source archive (the package test holds the two equal).
    if git rev-parse --show-toplevel > /dev/null 2>&1; then
        git ls-files -z
    else
        tr '\n' '\0' < MANIFEST
    fi | xargs -0 cp --parents -t "$tree"
    if [ -n "$edit" ]; then
        cp "$tree/src/merge.cpp" "$work/before.cpp"
        sed -i "$edit" "$tree/src/merge.cpp"
        ! cmp -s "$work/before.cpp" "$tree/src/merge.cpp" || { echo "tunables.sh: $name changes nothing" >&2; exit 1; }
    fi
    cmake -S "$tree" -B "$tree/build" --preset release ${arg:+"$arg"} > "$work/$name.log" 2>&1 &&
        cmake --build "$tree/build" --target merge sort-bench plain floor noop proctime >> "$work/$name.log" 2>&1 ||
        { cat "$work/$name.log"; exit 1; }
    size -A "$tree/build/merge" | awk '$1 == ".text" { print $2 }' > "$work/$name.text"
done
# The variants in turn, round after round, so that the machine's drift
# touches all alike.
for ((r = 0; r < rounds; ++r)); do
    for name in "${names[@]}"; do
        "${pin[@]}" "$work/$name/build/bench/sort-bench" --benchmark_filter="$filter" \
            --benchmark_out="$work/$name.$r.json" --benchmark_out_format=json > /dev/null 2>&1
    done
done
# The counter is in seconds a value: the median over the rounds, and their
# spread.
python3 - "$work" "$rounds" "${names[@]}" <<'PY'
import json, statistics, sys
work, rounds, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
print("%-16s %-10s %8s %10s %7s %10s" % ("variant", "shape", "n", "ns/value", "cv", "text"))
for name in names:
    text = open("%s/%s.text" % (work, name)).read().strip()
    times = {}
    for r in range(rounds):
        for b in json.load(open("%s/%s.%d.json" % (work, name, r)))["benchmarks"]:
            shape, _, n = b["run_name"].split("/")
            times.setdefault((shape, int(n)), []).append(1e9 * b["ns/value"])
    for (shape, n), t in sorted(times.items()):
        cv = statistics.stdev(t) / statistics.mean(t) if len(t) > 1 else 0.0
        print("%-16s %-10s %8d %10.2f %6.1f%% %10s" % (name, shape, n, statistics.median(t), 100 * cv, text))
PY

# The whole program of each variant on 300 000 random numbers, all in turn,
# beside the plain version, the floor and exec alone from the default's
# build: what populatemin changes shows only here, where pages are fresh.
n=300000
awk -v n=$n 'BEGIN { srand(n); for (i = 0; i < n; i++) printf "%d\n", int(rand() * 4294967296) - 2147483648 }' \
    > "$work/args"
cmds=(-- plain "$work/default/build/bench/plain" -- floor "$work/default/build/bench/floor")
for name in "${names[@]}"; do
    cmds+=(-- "$name" "$work/$name/build/merge")
done
cmds+=(-- noop "$work/default/build/bench/noop")
echo
echo "whole process, n = $n, 21 runs each: CPU times and faults means, wall and peak medians"
"${pin[@]}" "$work/default/build/bench/proctime" 21 "$work/args" 64 "${cmds[@]}"
