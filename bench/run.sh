#!/usr/bin/env bash
# Runs the benchmarks of the tree as it is on a release build and keeps their
# raw output in bench/results/, each text file headed by the date, the
# machine and the compiler: the sort against its rivals (Google Benchmark's
# JSON, and its closing table of ratios, which the plot draws), reading and
# writing, the page faults of one sort alone in a process, and whole
# processes beside their rivals. The results are made in a scratch folder
# and replace the old ones only once every benchmark has run. A change is
# measured against the tree without it by bench/compare.sh instead.
#
#   bench/run.sh [BUILD_DIR]      (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
for tool in gnuplot python3; do
    command -v "$tool" > /dev/null ||
        { echo "run.sh: $tool is missing (./prereqs.sh bench installs it)" >&2; exit 1; }
done
[ -x "$build/bench/sort-bench" ] ||
    { echo "run.sh: no benchmarks in $build (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }
new=$(mktemp -d)
trap 'rm -rf "$new"' EXIT

bench/machine.sh "$build" > "$new/sort.txt"
"$build/bench/sort-bench" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_color=false --table="$new/sort.table" \
    --benchmark_out="$new/sort.json" --benchmark_out_format=json > "$new/sort.log"
python3 -c 'import json, sys; print("vectors:", json.load(open(sys.argv[1]))["context"].get("vectors", "none"))' \
    "$new/sort.json" >> "$new/sort.txt"
cat "$new/sort.table" >> "$new/sort.txt"
rm "$new/sort.table"
bench/plot.sh "$new/sort.txt" "$new/sort-random.png"

bench/machine.sh "$build" > "$new/cli.txt"
"$build/bench/cli-bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_color=false \
    --benchmark_out="$new/cli.json" --benchmark_out_format=json >> "$new/cli.txt"

bench/machine.sh "$build" > "$new/faults.txt"
python3 bench/faults.py "$build" >> "$new/faults.txt"

bench/process.sh "$build" > "$new/process.txt"

mv "$new/sort-random.png" docs/sort-random.png
mv "$new"/* bench/results/
