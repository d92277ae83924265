#!/usr/bin/env bash
# Runs every benchmark on a release build and keeps the raw output in
# bench/results/, each file headed by the date and the machine, then redraws
# the plot and writes docs/performance.md from those results. The results
# are made in a scratch folder and replace the old ones only once every
# benchmark has run, so that a run that stops half-way leaves the last whole
# set, and the document that reports it, as they were.
#
#   bench/run.sh [BUILD_DIR [BASELINE]]      (default build/release)
#
# BASELINE, a commit, is measured beside the tree by bench/tunables.sh. The
# tree's own variants, which decide what stays (bench/results/paths.txt), are
# a run of their own: bench/tunables.sh 9 > bench/results/paths.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
baseline=${2:-}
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
    --benchmark_report_aggregates_only=true --benchmark_color=false --table="$new/sort.table" > "$new/sort.log"
cat "$new/sort.table" >> "$new/sort.txt"
rm "$new/sort.table"
bench/plot.sh "$new/sort.txt" "$new/sort-random.png"

bench/machine.sh "$build" > "$new/cli.txt"
"$build/bench/cli-bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_color=false >> "$new/cli.txt"

bench/machine.sh "$build" > "$new/faults.txt"
python3 bench/faults.py "$build" >> "$new/faults.txt"

bench/process.sh "$build" > "$new/process.txt"
VARIANTS=none bench/tunables.sh 9 ${baseline:+"$baseline"} > "$new/tunables.txt"

mv "$new/sort-random.png" docs/sort-random.png
mv "$new"/* bench/results/
python3 bench/report.py --write docs/performance.md
