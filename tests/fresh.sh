#!/usr/bin/env bash
# Each task of prereqs.sh in a fresh Debian 12, one apiece: a minimal system
# made with debootstrap, the files MANIFEST lists copied in (no git, no
# build), then `./prereqs.sh TASK` and the command that the task is for, so
# that a package missing from a task fails here rather than on a newcomer's
# machine. Needs root (chroot and mounts), debootstrap and Debian's mirror;
# CI runs it once for the whole run.
#
#   tests/fresh.sh SOURCE_DIR [TASK...]   (build test release package, by default)
set -euo pipefail
src=$(cd "$1" && pwd)
shift
tasks=("$@")
((${#tasks[@]})) || tasks=(build test release package)

((EUID == 0)) || { echo "fresh.sh: needs root, for chroot and its mounts" >&2; exit 1; }
command -v debootstrap > /dev/null || { echo "fresh.sh: debootstrap is missing (./prereqs.sh ci)" >&2; exit 1; }

# What each task is for: the README's two commands, and the workflows that
# HACKING.md names for the other two.
declare -A command=(
    [build]='cmake --preset release && cmake --build --preset release && test "$(build/release/merge 3 1 2)" = "1 2 3 "'
    [test]='cmake --workflow --preset dev'
    [release]='cmake --workflow --preset release'
    [package]='cmake --workflow --preset package'
)
for task in "${tasks[@]}"; do
    [ -n "${command[$task]:-}" ] || { echo "fresh.sh: no task $task" >&2; exit 2; }
done

work=$(mktemp -d /var/tmp/fresh.XXXXXX)
trap 'rm -rf --one-file-system "$work"' EXIT
echo "fresh.sh: a minimal Debian 12 in $work/base"
debootstrap --variant=minbase bookworm "$work/base" http://deb.debian.org/debian > "$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log"; echo "fresh.sh: debootstrap failed"; exit 1; }

status=0
for task in "${tasks[@]}"; do
    root=$work/$task
    cp -a "$work/base" "$root"
    mkdir "$root/src"
    (cd "$src" && tar -c -T MANIFEST) | tar -x -C "$root/src"
    start=$SECONDS
    # A mount namespace of its own: the mounts go when the task ends, however
    # it ends.
    if unshare --mount --propagation private bash -c '
        root=$1
        mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" && mount --rbind /sys "$root/sys" &&
            mount -t tmpfs tmpfs "$root/dev/shm" || exit 1
        exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
            bash -c "cd /src && ./prereqs.sh $2 && $3"
    ' fresh "$root" "$task" "${command[$task]}" > "$work/$task.log" 2>&1; then
        # What the workflow's tests said of themselves: a test that skipped
        # there may have lacked a package.
        grep -E 'tests passed|\(Skipped\)' "$work/$task.log" | sed "s/^/fresh.sh: $task: /" || true
        echo "fresh.sh: $task: ./prereqs.sh $task, then ${command[$task]}: passed in $((SECONDS - start)) s"
    else
        tail -40 "$work/$task.log"
        echo "fresh.sh: $task: FAILED in $((SECONDS - start)) s, with only what ./prereqs.sh $task installs"
        status=1
    fi
    rm -rf --one-file-system "$root"
done
exit $status
