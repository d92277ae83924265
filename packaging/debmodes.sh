#!/usr/bin/env bash
# Gives each member of the ar archives named (Debian packages) the mode
# 100644 and owner 0:0 in its header, as dpkg-deb writes them: cpack takes
# both from the files it made, so from the packager's umask and user.
#
#   packaging/debmodes.sh DEB...
set -euo pipefail
for deb in "$@"; do
    [ "$(head -c 8 "$deb")" = '!<arch>' ] || { echo "debmodes.sh: $deb is not an ar archive" >&2; exit 1; }
    size=$(stat -c %s "$deb")
    at=8
    # Each header: name 16, time 12, owner 6, group 6, mode 8, size 10,
    # then "`\n"; each member's data is padded to an even length.
    while ((at < size)); do
        printf '%-6s%-6s%-8s' 0 0 100644 | dd of="$deb" bs=1 seek=$((at + 28)) conv=notrunc status=none
        length=$(dd if="$deb" bs=1 skip=$((at + 48)) count=10 status=none | tr -d ' ')
        at=$((at + 60 + length + length % 2))
    done
done
