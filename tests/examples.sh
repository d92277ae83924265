#!/usr/bin/env bash
# Runs every example that the README and the manual page show, a line
# "$ COMMAND" followed by the lines it writes, and holds its output to them
# byte for byte: the README's console blocks, the manual page's .EX blocks
# with roff's escapes undone, and the same examples as man renders the page
# for a reader, which drops what a line ends with in blanks. Each document
# must show one example at least. The built merge and its page are in
# BUILD_DIR. In a cross build, EMULATOR is the command, words separated by
# blanks, that runs the built merge.
#
#   tests/examples.sh SOURCE_DIR BUILD_DIR [EMULATOR]
set -euo pipefail
src=$1
command -v man > /dev/null || { echo "FAIL: man is missing (Debian package man-db)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
built=$(cd "$2" && pwd)
if [ -n "${3:-}" ]; then
    # The examples say "merge": here that is the built one under the emulator.
    mkdir "$work/bin"
    printf '#!/bin/sh\nexec %s %q "$@"\n' "$3" "$built/merge" > "$work/bin/merge"
    chmod +x "$work/bin/merge"
    PATH=$work/bin:$PATH
else
    PATH=$built:$PATH
fi
export PATH

# extract FILE START END UNESCAPE: the examples between lines START and END,
# each as a command file and an expected-output file in $work. A block may
# be indented (in a list, say): its lines lose the indent of its START.
extract() {
    awk -v start="$2" -v end="$3" -v unescape="$4" -v dir="$work" -v file="$(basename "$1")" '
        function flush() { if (cmd != "") { close(cmd); close(out) }; cmd = "" }
        function trimmed(s) { sub(/^ */, "", s); return s }
        !on && trimmed($0) == start { on = 1; match($0, /^ */); indent = RLENGTH; next }
        on && trimmed($0) == end { flush(); on = 0; next }
        !on { next }
        {
            line = substr($0, indent + 1)
            if (unescape) {
                gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line); gsub(/\\&/, "", line); gsub(/\\e/, "\\", line)
            }
        }
        line ~ /^\$ / {
            flush(); n++
            cmd = sprintf("%s/%s.%02d.cmd", dir, file, n); out = sprintf("%s/%s.%02d.out", dir, file, n)
            print substr(line, 3) > cmd; printf "" > out; next
        }
        cmd != "" { print line > out }
    ' "$1"
}
extract "$src/README.md" '```console' '```' 0
extract "$src/merge.1.in" '.EX' '.EE' 1
# The page as a reader sees it: the examples' block is the part of EXAMPLES
# from its first "$ " line on, indented by seven blanks.
MANWIDTH=200 man -l "$2/merge.1" 2> /dev/null | col -b |
    awk '/^[A-Z]/ { on = $0 == "EXAMPLES"; if (on) print "(rendered)"; else if (was) print "(end)"; was = on; next }
         on && /^       \$ / { shown = 1 } on && shown && $0 != "" { print substr($0, 8) }' > "$work/merge.1.rendered"
extract "$work/merge.1.rendered" '(rendered)' '(end)' 0

count=0 failed=0
for doc in README.md merge.1.in merge.1.rendered; do
    compgen -G "$work/$doc.*.cmd" > /dev/null || { failed=$((failed + 1)); echo "FAIL: no example found in $doc"; }
done
# What the README says of xargs it shows: default xargs splits a list far
# below the cap, and a sentence that it works while the numbers fit on one
# command line was once written and untrue.
if grep -q xargs "$src/README.md" && ! cat "$work"/README.md.*.cmd | grep -q xargs; then
    failed=$((failed + 1))
    echo "FAIL: README.md speaks of xargs and shows no example of it"
fi
for cmd in "$work"/*.cmd; do
    [ -e "$cmd" ] || break
    count=$((count + 1))
    want=${cmd%.cmd}.out
    got=${cmd%.cmd}.got
    (cd "$work" && bash -c "$(cat "$cmd")" > "$got" 2>&1) || true
    if ! cmp -s "$want" "$got"; then
        failed=$((failed + 1))
        echo "FAIL: $(basename "${cmd%.cmd}"): \$ $(cat "$cmd")"
        diff <(od -c "$want") <(od -c "$got") || true
    fi
done

# The manual page's word on a list past the cap: under the default stack
# bash cannot start merge $(seq 300000) and says so with status 126; under
# a stack of 32 MiB it runs.
status=0
(ulimit -s 8192 && bash -c 'merge $(seq 300000)' > /dev/null 2>&1) || status=$?
if [ "$status" != 126 ]; then
    failed=$((failed + 1))
    echo "FAIL: merge \$(seq 300000) under an 8 MiB stack ended with status $status, not 126"
fi
want=$(seq 300000 | tr '\n' ' ')
got=$(ulimit -s 32768 && bash -c 'merge $(seq 300000)') || true
if [ "$got" != "$want" ]; then
    failed=$((failed + 1))
    echo "FAIL: merge \$(seq 300000) under a 32 MiB stack did not write the numbers in order"
fi
# xargs, past the cap, starts merge more than once, each run sorting its
# part on its own, as the manual page says.
lines=$(ulimit -s 8192 && seq 300000 | xargs merge | wc -l)
if ((lines < 2)); then
    failed=$((failed + 1))
    echo "FAIL: seq 300000 | xargs merge wrote $lines line, not one a run of merge"
fi
echo "$count examples and the command-line cap: $failed differ from their documents"
((failed == 0))
