#!/usr/bin/env bash
# Installs the Debian packages that a task on this tree needs, those that are
# missing only, through apt-get: as root directly, else through sudo. The
# one list of what each task needs.
#
#   ./prereqs.sh TASK...
#
#   build     build the program
#   test      build it and pass every test of the dev workflow
#   release   the release workflow: the program, the source archive and the
#             Debian package
#   package   the package workflow: the dev build, and the release packages
#             made and checked for this machine and for arm64 (which needs
#             arm64's cross compiler and C library beside this machine's:
#             Debian's multiarch)
#   bench     the benchmarks, their plot, and bench/compare.sh
#   cross     the builds for arm64, s390x and armhf, their tests under
#             qemu-user, and the arm64 package
#   ci        everything .ci/run does: the tests under both compilers, the
#             sanitizers, coverage, the style checks, the packages, fuzzing,
#             the cross builds, and each task above in a fresh Debian
set -euo pipefail

packages() {
    case $1 in
    build) echo g++ cmake ninja-build ;;
    test) echo "$(packages build) libgtest-dev valgrind man-db" ;;
    release) echo "$(packages build) dpkg-dev file xz-utils" ;;
    package) echo "$(packages test) $(packages release) lintian devscripts $(packages arm64)" ;;
    bench) echo "$(packages release) libbenchmark-dev libbenchmark-tools python3-scipy libboost-dev gnuplot-nox" \
        "valgrind hyperfine linux-perf git" ;;
    cross) echo "$(packages test) $(packages arm64) g++-s390x-linux-gnu g++-arm-linux-gnueabihf googletest" ;;
    ci) echo "$(packages test) $(packages package) $(packages cross) libbenchmark-dev clang libclang-rt-14-dev" \
        "clang-format clang-tidy gcovr debootstrap python3" ;;
    # Not a task: what building and running arm64's program and package adds.
    arm64) echo g++-aarch64-linux-gnu qemu-user libc6:arm64 ;;
    *) return 1 ;;
    esac
}

(($#)) || { sed -n 's/^#   \?//p' "$0" >&2; exit 2; }
wanted=()
for task in "$@"; do
    list=$(packages "$task") || { echo "prereqs.sh: no task $task" >&2; exit 2; }
    read -ra more <<< "$list"
    wanted+=("${more[@]}")
done
missing=()
for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0

echo "prereqs.sh: installing ${missing[*]}"
if ((EUID == 0)); then
    sudo=()
elif command -v sudo > /dev/null; then
    sudo=(sudo)
else
    echo "prereqs.sh: not root and no sudo: install ${missing[*]} as root" >&2
    exit 1
fi
# A package of another architecture (NAME:ARCH) needs that architecture
# known to dpkg before apt can see it.
for p in "${missing[@]}"; do
    if [[ $p == *:* ]] && ! dpkg --print-foreign-architectures | grep -qx "${p#*:}"; then
        "${sudo[@]}" dpkg --add-architecture "${p#*:}"
    fi
done
"${sudo[@]}" apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
