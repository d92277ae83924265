#!/usr/bin/env python3
"""Sums up the suites of a CI run from the JUnit files that ctest wrote.

    .ci/junit.py FAILEDSTEPS NAME=FILE...

Prints a line per suite, with the vector merges its tests ran (each test
of the path says "the merge's vectors: NAME"), then each skipped test once for each reason it
gave, with the suites it gave it in, and last "tests: N passed, N failed,
N skipped". A suite whose file is missing never got to its tests and counts
as one failed test, and so does each of the FAILEDSTEPS steps outside the
suites, so that the sum hides neither.
"""

import collections
import os
import re
import sys
import xml.etree.ElementTree as ET


def reason(case):
    """Why a test skipped: the line after GoogleTest's "Skipped", or a
    script's own "skipped: ..." line."""
    lines = (case.findtext("system-out") or "").splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped") and i + 1 < len(lines):
            return lines[i + 1].strip()
        if line.startswith("skipped: "):
            return line[len("skipped: "):].strip()
    return "no reason given"


def vectors(case):
    """The vector merge a test said the sort ran, or None."""
    for line in (case.findtext("system-out") or "").splitlines():
        if line.startswith("the merge's vectors: "):
            return line[len("the merge's vectors: "):].strip()
    return None


def main():
    passed = failed = skipped = 0
    failed += int(sys.argv[1])
    skips = collections.defaultdict(list)
    for arg in sys.argv[2:]:
        name, path = arg.split("=", 1)
        if not os.path.exists(path):
            print("%s: no test ran" % name)
            failed += 1
            continue
        cases = ET.parse(path).getroot().iter("testcase")
        counts = collections.Counter()
        paths = set()
        for case in cases:
            path = vectors(case)
            if path:
                paths.add(path)
            status = case.get("status")
            if case.find("skipped") is not None or status in ("notrun", "disabled"):
                counts["skipped"] += 1
                skips[(case.get("name"), reason(case))].append(name)
            elif status == "run" and case.find("failure") is None:
                counts["passed"] += 1
            else:
                counts["failed"] += 1
        ran = "; vectors: %s" % ", ".join(sorted(paths)) if paths else ""
        print("%s: %d passed, %d failed, %d skipped%s" % (name, counts["passed"], counts["failed"], counts["skipped"], ran))
        passed += counts["passed"]
        failed += counts["failed"]
        skipped += counts["skipped"]
    if skips:
        print("skipped tests, each with the suites it skipped in:")
        for (test, why), names in sorted(skips.items()):
            print("  %s (%s): %s" % (test, ", ".join(names), re.sub(r"\s+", " ", why)))
    print("tests: %d passed, %d failed, %d skipped" % (passed, failed, skipped))


main()
