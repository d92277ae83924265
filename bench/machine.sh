#!/usr/bin/env bash
# Prints the lines that head every result: the date, the machine and the
# compiler of the build that was measured.
#
#   bench/machine.sh BUILD_DIR
set -euo pipefail
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$1/CMakeCache.txt")
flags=$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:[A-Z]*=//p' "$1/CMakeCache.txt")
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
guest=$(lscpu 2>/dev/null | sed -n 's/^Hypervisor vendor: *\(.*\)/, a \1 guest/p')
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')$guest, $(nproc --all) cores, $(uname -sr), glibc $(ldd --version | head -1 | sed 's/.* //')"
echo "compiler: $("$cxx" --version | head -1), $flags"
