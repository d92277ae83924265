#!/usr/bin/env bash
# Prints the time, in seconds since 1970, that the packages carry in their
# files: SOURCE_DATE_EPOCH where it is set, else midnight UTC of DATE, the
# date of NEWS.md's newest entry as the build read it. Debian dates a
# package by its changelog the same way: the date is the tree's own, the
# same in a checkout with or without git and in the unpacked source archive,
# whatever tools the machine has.
#
#   packaging/epoch.sh DATE
set -euo pipefail
date=$1
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
else
    TZ=UTC date -d "$date 00:00:00" +%s
fi
