#!/usr/bin/env bash
# Whole-process timing of the built program against its rivals, on random
# full-range arguments: the plain baseline, the std::sort floor, sort -n on
# the same numbers one per line, a program that does nothing with the same
# arguments, and (for three numbers) a C program that prints one line. Then,
# where perf can sample, the user time of plain, floor and merge once more,
# from perf's samples.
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
    3) echo 2000 ;;
    1000) echo 400 ;;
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

# The kernel's user time is a count of timer ticks; perf samples user mode
# every 50 us, so that over these runs its sampling error is a few tenths of
# a per cent. perf's own bookkeeping slows every program a little. Left out
# where perf is missing or may not sample (perf_event_paranoid).
if command -v perf > /dev/null && perf record -q -e cpu-clock:u -o /dev/null -- true 2> /dev/null; then
    for n in 100000 300000; do
        numbers "$n" > "$work/args"
        runs=$(runsfor "$n")
        perf record -q -e cpu-clock:u -c 50000 -o "$work/perf.data" -- \
            "$bench/proctime" "$runs" "$work/args" 64 \
            -- plain "$bench/plain" -- floor "$bench/floor" -- merge "$build/merge" > /dev/null
        echo
        echo "n = $n, $runs runs each: user ms per run from perf's samples of user mode every 50 us"
        perf report -i "$work/perf.data" --stdio --sort comm -F comm,sample 2> /dev/null |
            awk -v runs="$runs" '
                $1 == "plain" || $1 == "floor" || $1 == "merge" { ms[$1] = $2 * 0.05 / runs }
                END {
                    printf "%-10s %9s %10s %10s\n", "command", "user-ms", "user/plain", "user/floor"
                    split("plain floor merge", order, " ")
                    for (i = 1; i <= 3; ++i)
                        printf "%-10s %9.3f %10.3f %10.3f\n", order[i], ms[order[i]], ms[order[i]] / ms["plain"], ms[order[i]] / ms["floor"]
                }'
    done
fi
