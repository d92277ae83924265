#!/usr/bin/env bash
# The release packages, made twice: once from this source tree and once from
# the source archive that made, unpacked in another directory under another
# umask, with stray files beside the sources. Both builds must give the same
# bytes, the Debian package must pass lintian and work once extracted, and
# the archive must hold exactly the files MANIFEST lists, which in a git
# checkout are the tracked ones. With ARCH, one of the cross presets' names
# (arm64, s390x, armhf), the packages are built for that architecture with
# its release preset, and the packaged program runs under qemu-user.
#
#   tests/package.sh SOURCE_DIR [ARCH]
#
# Exits 77, which CTest reports as skipped, where a tool it needs is missing.
set -euo pipefail
src=$(cd "$1" && pwd)
cross=${2:-}

skip() {
    echo "skipped: $* (./prereqs.sh package installs what this test needs)"
    exit 77
}
for tool in dpkg-deb dpkg-shlibdeps file lintian man tar xz; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
done
if [ -n "$cross" ]; then
    # dpkg-shlibdeps finds what the program needs in the target's own C
    # library, installed beside this machine's.
    dpkg-query -W -f='${Status}' "libc6:$cross" 2>/dev/null | grep -q 'install ok installed' ||
        skip "libc6:$cross is missing"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# build SOURCE BUILD: a release build with both packages in BUILD.
build() {
    cmake -S "$1" -B "$2" --preset "release${cross:+-$cross}" -DMERGE_BENCH=OFF --no-warn-unused-cli > "$2.log" 2>&1 &&
        cmake --build "$2" >> "$2.log" 2>&1 &&
        cmake --build "$2" --target dist >> "$2.log" 2>&1 &&
        (cd "$2" && cpack -G DEB) >> "$2.log" 2>&1 ||
        { cat "$2.log"; fail "building the packages in $2"; }
}

version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' "$src/CMakeLists.txt" | head -1)
deb=merge_${version}_${cross:-$(dpkg --print-architecture)}.deb
tarball=merge-$version.tar.xz

(umask 022 && build "$src" "$work/one")
# In a cross build the program runs under the toolchain's emulator, and is
# read with the target's binutils.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$work/one/CMakeCache.txt"; }
read -ra run <<< "$(cached MERGE_EMULATOR | tr ';' ' ')"
objdump=$(cached CMAKE_OBJDUMP)
# What both packages' files must be dated by: the date of NEWS.md's newest
# entry, as the build read it.
epoch=$(bash "$src/packaging/epoch.sh" "$(cached MERGE_DATE)")
# The second time under a umask that leaves files group-writable, from the
# archive, beside an untracked file, an editor's backup and a build of a
# Debian packager's own, and with git hidden, as on a machine without it:
# none of it may change a byte.
mkdir "$work/two" "$work/nogit"
printf '#!/bin/sh\necho "git: hidden by the package test" >&2\nexit 127\n' > "$work/nogit/git"
chmod +x "$work/nogit/git"
(
    umask 002
    export PATH="$work/nogit:$PATH"
    tar -xJf "$work/one/$tarball" -C "$work/two"
    two=$work/two/merge-$version
    echo stray > "$two/stray.txt"
    cp "$two/src/merge.cpp" "$two/src/merge.cpp~"
    mkdir "$two/obj-x86_64-linux-gnu" && echo built > "$two/obj-x86_64-linux-gnu/merge"
    build "$two" "$work/two/build"
)

# The archive needs neither GoogleTest nor Google Benchmark to build the
# program: a plain configure with the tests off finds neither. This
# machine's own compiler shows it; a cross build has nothing to add.
plain=$work/two/plain
if [ -z "$cross" ]; then
    cmake -S "$work/two/merge-$version" -B "$plain" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON > "$plain.log" 2>&1 && cmake --build "$plain" >> "$plain.log" 2>&1 ||
        { cat "$plain.log"; fail "a plain configure of the archive without the tests"; }
    [ "$("$plain/merge" 3 1 2)" = "1 2 3 " ] || fail "the plain build of the archive does not sort"
    echo "plain build: the archive configures and builds with the tests off, without GoogleTest"
fi

# The same sources in other directories, under other umasks, give the same
# bytes.
for f in merge "$deb" "$tarball"; do
    cmp "$work/one/$f" "$work/two/build/$f" || fail "$f differs between the two builds"
done
echo "reproducible: merge, $deb and $tarball are the same from both builds, under umask 022 and 002, with git and without"

# Every file in both packages is dated by the sources, not by the build.
stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
dated() { awk -v stamp="$stamp" '$4 " " $5 != stamp { print; bad = 1 } END { exit bad }'; }
TZ=UTC tar --full-time -tvJf "$work/one/$tarball" | dated || fail "files in $tarball are not dated $stamp"
dpkg-deb --fsys-tarfile "$work/one/$deb" | TZ=UTC tar --full-time -tv | dated || fail "files in $deb are not dated $stamp"
echo "dated: both packages' files carry $stamp, the date of NEWS.md's newest entry"

# The archive holds the files MANIFEST lists and nothing else, under one
# folder. Where this is a git checkout of its own (not a folder inside
# someone else's), MANIFEST is what git tracks.
tar -tJf "$work/one/$tarball" | grep -v '/$' | sed "s|^merge-$version/||" | LC_ALL=C sort > "$work/archived"
LC_ALL=C sort "$src/MANIFEST" > "$work/listed"
diff -u "$work/listed" "$work/archived" || fail "the source archive is not the files MANIFEST lists"
if [ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" = "$src" ]; then
    git -C "$src" ls-files | LC_ALL=C sort > "$work/tracked"
    diff -u "$work/tracked" "$work/listed" ||
        fail "MANIFEST is not the tracked files (+ lines: no longer tracked; - lines: not listed): git ls-files > MANIFEST"
    echo "MANIFEST: the $(wc -l < "$work/tracked") files git tracks"
else
    echo "MANIFEST: not held to what git tracks, as $src is no git checkout or git is missing"
fi
grep -E '(^|/)(stray\.txt|obj-x86_64-linux-gnu/.*|.*~)$' "$work/archived" && fail "the source archive holds a stray file"
echo "source archive: $(wc -l < "$work/archived") files, $(stat -c %s "$work/one/$tarball") bytes, no stray file"

# Modes as Debian wants them, whatever the umask.
dpkg-deb -c "$work/two/build/$deb" | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/ { print; bad = 1 } END { exit bad }' ||
    fail "the package built under umask 002 holds files or folders of other modes"

# lintian, pedantic: informational tags are shown, errors and warnings fail.
lintian --pedantic -I -E "$work/one/$deb" 2>&1 | grep -v 'root privileges' | tee "$work/lintian" || true
grep -E '^[EW]: ' "$work/lintian" && fail "lintian found errors or warnings"

# The control fields a distribution looks for.
field() { dpkg-deb -f "$work/one/$deb" "$1"; }
[ "$(field Package)" = merge ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
[ "$(field Section)" = utils ] || fail "Section is $(field Section)"
[ "$(field Conflicts)" = rcs ] || fail "Conflicts is $(field Conflicts)"
field Depends | grep -q '^libc6 (>= ' || fail "Depends is $(field Depends)"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no extended description"

# Extracted, not installed: the program runs, its page reads, and the
# compressed files carry no name or time.
root=$work/root
dpkg-deb -x "$work/one/$deb" "$root"
out=$("${run[@]}" "$root/usr/bin/merge" 3 1 2)
[ "$out" = "1 2 3 " ] || fail "the packaged merge wrote '$out'"
readelf -S "$root/usr/bin/merge" | grep -q '\.symtab' && fail "usr/bin/merge is not stripped"
page=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/merge.1.gz" 2> "$work/manwarnings")
[ -s "$work/manwarnings" ] && { cat "$work/manwarnings"; fail "man warns about the page"; }
grep -q "merge $version" <<< "$page" || fail "the page does not carry version $version"
zcat "$root/usr/share/doc/merge/changelog.gz" | head -1 | grep -qF "merge ($version)" ||
    fail "the changelog's first entry is not for version $version"
head -1 "$src/NEWS.md" | grep -q "^# merge $version ([0-9-]*)$" || fail "NEWS.md's first entry is not for version $version, dated"
for gz in usr/share/man/man1/merge.1.gz usr/share/doc/merge/changelog.gz; do
    # Byte 3 holds the flags (bit 3: a name follows), bytes 4 to 7 the time.
    header=$(od -An -tx1 -j3 -N5 "$root/$gz" | tr -d ' ')
    [ "$header" = 0000000000 ] || fail "$gz keeps a name or a time (gzip -n)"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$root/usr/share/doc/merge/copyright" || fail "copyright is not machine-readable"
echo "package: $(stat -c %s "$work/one/$deb") bytes, $(dpkg-deb -c "$work/one/$deb" | grep -vc '/$') files"

# The target's protection of indirect branches: on x86 every function the
# compiler writes, main among them, starts at an endbr64 (-fcf-protection);
# on arm64 at a bti or paciasp (-mbranch-protection=standard). Other
# targets have none to ask for.
first=$("$objdump" -d "$work/one/merge" | awk -F '\t' 'at { split($3, op, " "); print op[1]; at = 0 } /<main>:$/ { at = 1 }')
case ${cross:-$(dpkg --print-architecture)} in
amd64 | i386) want=endbr64 ;;
arm64) want='bti|paciasp' ;;
*) want= ;;
esac
if [ -n "$want" ]; then
    grep -Eqx "$want" <<< "$first" || fail "main starts at $first, not at $want: no branch protection"
    echo "branch protection: main starts at $first"
fi

# The hardening the release build asks for, where hardening-check is there.
if command -v hardening-check >/dev/null; then
    # It fails on any "no", and some cannot be "yes" here: HACKING.md says why.
    hardening-check "$root/usr/bin/merge" > "$work/hardening" || true
    cat "$work/hardening"
    for feature in 'Position Independent Executable' 'Stack protected' 'Read-only relocations' 'Immediate binding'; do
        grep -q "$feature: yes" "$work/hardening" || fail "hardening-check: $feature is not yes"
    done
else
    echo "not checked: hardening-check is missing (Debian package devscripts)"
fi
echo "package test passed"
