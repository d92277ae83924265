#!/usr/bin/env bash
# Makes the source archive NAME.tar.xz in OUT from exactly the files that
# SRC/MANIFEST lists, one path a line, under the folder NAME/. Whatever else
# lies in SRC (a build, an editor's backup, a file not yet added) stays out.
# The bytes depend on the listed files' contents, their executable bits and
# the time packaging/epoch.sh gives for DATE, NEWS.md's newest: not on the
# umask they were checked out under, their owner or their own times.
#
#   packaging/dist.sh SRC OUT NAME DATE
set -euo pipefail
src=$1 out=$2 name=$3 date=$4
for tool in tar xz; do
    command -v "$tool" > /dev/null || { echo "dist.sh: $tool is missing (Debian packages tar and xz-utils)" >&2; exit 1; }
done
epoch=$(bash "$src/packaging/epoch.sh" "$date")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

mkdir "$stage/$name"
while IFS= read -r path; do
    [ -f "$src/$path" ] || { echo "dist.sh: $path is in MANIFEST but not in $src" >&2; exit 1; }
    mkdir -p "$stage/$name/$(dirname "$path")"
    if [ -x "$src/$path" ]; then mode=0755; else mode=0644; fi
    install -m "$mode" "$src/$path" "$stage/$name/$path"
done < "$src/MANIFEST"
find "$stage/$name" -type d -exec chmod 0755 {} +

# GNU tar's own format keeps no access or change times; xz on one thread
# compresses the same bytes the same way.
tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$epoch" -C "$stage" "$name" |
    xz -9 -T1 > "$out/$name.tar.xz.part"
mv "$out/$name.tar.xz.part" "$out/$name.tar.xz"
