#!/usr/bin/env bash
# Prints the sort's tunables as this tree sets them, one NAME=VALUE a field:
# the block's limit. bench/tunables.sh records them beside what it
# measured, and bench/report.py holds its results to the tree with them.
#
#   bench/defaults.sh [SOURCE_DIR]
set -euo pipefail
src=${1:-$(dirname "$0")/..}
arenamax=$(sed -n 's/^inline constexpr std::uint32_t arenamax = \([0-9]*\);.*/\1/p' "$src/src/merge.h")
[ -n "$arenamax" ] || { echo "defaults.sh: no arenamax in $src/src/merge.h" >&2; exit 1; }
echo "arenamax=$arenamax"
