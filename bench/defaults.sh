#!/usr/bin/env bash
# Prints the sort's tunables as this tree sets them, one NAME=VALUE a
# field: the block's limit (the build's default), the longest copy made as a
# loop, the gap between places in the block and the smallest array mapped
# in at once. bench/tunables.sh records them beside what it measured, and
# bench/report.py holds its results to the tree with them.
#
#   bench/defaults.sh [SOURCE_DIR]
set -euo pipefail
src=${1:-$(dirname "$0")/..}
pick() {
    local value
    value=$(sed -n "$2" "$src/$1")
    [ -n "$value" ] || { echo "defaults.sh: no $3 in $1" >&2; exit 1; }
    echo "$3=$value"
}
echo "$(pick CMakeLists.txt 's/^set(MERGE_ARENA_MAX \([0-9]*\) CACHE.*/\1/p' arenamax)" \
    "$(pick src/merge.cpp 's/^constexpr std::size_t copyloopmax = \([0-9]*\);.*/\1/p' copyloopmax)" \
    "$(pick src/merge.cpp 's/^constexpr std::size_t stagger = \([0-9]*\) \/ sizeof(int);.*/\1/p' stagger)" \
    "$(pick src/merge.cpp 's/^constexpr std::size_t populatemin = std::size_t{\([0-9]*\)} << 10;.*/\1K/p' populatemin)"
