#!/usr/bin/env bash
# Whole-process timing of the built program against its rivals, on random
# full-range arguments: the plain baseline, the std::sort floor, sort -n on
# the same numbers one per line, a program that does nothing with the same
# arguments, and (for three numbers) a C program that prints one line.
#
#   bench/process.sh [BUILD_DIR]      (default build/release)
set -euo pipefail
build=${1:-build/release}
bench=$build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Three arguments are the ones a person types; the rest are random.
numbers() {
    if [ "$1" -eq 3 ]; then
        printf '3\n1\n2\n'
    else
        awk -v n="$1" 'BEGIN { srand(n); for (i = 0; i < n; i++) printf "%d\n", int(rand() * 4294967296) - 2147483648 }'
    fi
}

runsfor() {
    case $1 in
    3) echo 400 ;;
    1000) echo 200 ;;
    *) echo 61 ;;
    esac
}

"$(dirname "$0")/machine.sh" "$build"
for n in 3 1000 100000 300000; do
    numbers "$n" > "$work/args"
    extra=()
    if [ "$n" -eq 3 ]; then
        extra=(-- hello "$bench/hello")
    fi
    echo
    echo "n = $n, $(runsfor "$n") runs each: CPU times means, wall and peak medians"
    # A 64 MiB stack lets exec take the full 6 MiB of arguments.
    "$bench/proctime" "$(runsfor "$n")" "$work/args" 64 \
        -- plain "$bench/plain" \
        -- floor "$bench/floor" \
        -- merge "$build/merge" \
        -- sort-n /usr/bin/sort -n "<$work/args" \
        -- noop "$bench/noop" \
        "${extra[@]}"
done
