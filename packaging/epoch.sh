#!/usr/bin/env bash
# Prints the time, in seconds since 1970, that the packages made from SRC
# carry in their files: SOURCE_DATE_EPOCH where it is set; in a git
# checkout of its own, its last commit's; and in an unpacked source
# archive, the time its files were dated by, which MANIFEST carries. So a
# build from the archive dates its packages as the build it came from did.
#
#   packaging/epoch.sh SRC
set -euo pipefail
src=$1
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
elif [ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$src" && pwd -P)" ]; then
    git -C "$src" log -1 --format=%ct
else
    stat -c %Y "$src/MANIFEST"
fi
