#!/usr/bin/env bash
# Runs every benchmark on a release build and keeps the raw output in
# bench/results/, each file headed by the date and the machine, then redraws
# the plot in docs/.
#
#   bench/run.sh [BUILD_DIR]      (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
results=bench/results

bench/machine.sh "$build" > "$results/sort.txt"
"$build/bench/sort-bench" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_color=false --table="$results/sort.table" > "$results/sort.log"
cat "$results/sort.table" >> "$results/sort.txt"
rm "$results/sort.table"
bench/plot.sh "$results/sort.txt" docs/sort-random.png

bench/machine.sh "$build" > "$results/cli.txt"
"$build/bench/cli-bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_color=false >> "$results/cli.txt"

bench/process.sh "$build" > "$results/process.txt"
