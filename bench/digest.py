#!/usr/bin/python3
"""Prints what runs of bench/compare.sh found, one Markdown table a measure,
a row a run, each cell new ÷ base: for the sort, the ratio of the median
times over all the repetitions and, in square brackets, the first and
third quartiles of the ratios of its repetitions paired by round
(sort.new.json, sort.base.json), then the U test's p-value from compare.py
(sort.compare.txt); cachegrind's counts of
one sort (counts.txt); and the whole program's median time, and its mean
with hyperfine's spread (program.N.json), with the time above exec's own
(noop's, beside them) at 300 000 numbers, and of 1 000 sorts in a row
(repeat.N.json). Nothing is judged here.

    bench/digest.py bench/results/NAME...
"""

import json
import os
import re
import statistics
import sys


def sortrows(d):
    """Benchmark -> (ratio of the medians, first and third quartiles of the
    paired ratios, p-value). The i-th repetition of a benchmark in one build
    is paired with the i-th in the other: the same round, whose runs of the
    two builds follow each other."""
    runs = {}
    for build in ("base", "new"):
        for b in json.load(open(os.path.join(d, "sort.%s.json" % build)))["benchmarks"]:
            kind = "median" if b.get("aggregate_name") == "median" else b["run_type"]
            runs.setdefault((build, kind, b["run_name"]), []).append(b["real_time"])
    text = open(os.path.join(d, "sort.compare.txt")).read()
    p = {m[0]: float(m[1]) for m in re.findall(r"^(\S+)_pvalue\s+([0-9.]+)", text, re.M)}
    rows = {}
    for (build, kind, k), times in runs.items():
        if build == "base" and kind == "median":
            paired = [n / b for n, b in zip(runs[("new", "iteration", k)], runs[("base", "iteration", k)])]
            q = statistics.quantiles(paired, n=4, method="inclusive")
            rows[k] = (runs[("new", "median", k)][0] / times[0], q[0], q[2], p.get(k))
    return rows


def counts(d):
    rows = {}
    for line in open(os.path.join(d, "counts.txt")).read().splitlines()[2:]:
        f = line.split()
        rows[(f[0], f[1])] = [int(x) for x in f[2:]]
    return {run: [n / b if b else 1.0 for n, b in zip(rows[("new", run)], rows[("base", run)])]
            for (build, run) in rows if build == "base"}


def program(d, n, kind="program"):
    """The ratio of the median times, and of the means with its spread as
    hyperfine works it out, from KIND.N.json; a run made before a measure
    was has none."""
    path = os.path.join(d, "%s.%d.json" % (kind, n))
    if not os.path.exists(path):
        return "–"
    r = {x["command"]: x for x in json.load(open(path))["results"]}
    new, base = r["new"], r["base"]
    ratio = new["mean"] / base["mean"]
    spread = ratio * ((new["stddev"] / new["mean"]) ** 2 + (base["stddev"] / base["mean"]) ** 2) ** 0.5
    return "%.3f (%.3f ± %.3f)" % (new["median"] / base["median"], ratio, spread)


def aboveexec(d, n):
    """The ratio of the mean times above exec's own, noop's, with its spread
    from the three means' standard deviations; a run made before noop was
    timed beside the builds has none."""
    r = {x["command"]: x for x in json.load(open(os.path.join(d, "program.%d.json" % n)))["results"]}
    if "noop" not in r:
        return "–"
    new, base, noop = r["new"], r["base"], r["noop"]
    above, below = new["mean"] - noop["mean"], base["mean"] - noop["mean"]
    ratio = above / below
    spread = ratio * ((new["stddev"] ** 2 + noop["stddev"] ** 2) / above ** 2
                      + (base["stddev"] ** 2 + noop["stddev"] ** 2) / below ** 2) ** 0.5
    return "%.3f ± %.3f" % (ratio, spread)


def table(head, rows):
    print("| run | " + " | ".join(head) + " |")
    print("| --- |" + " ---: |" * len(head))
    for name, cells in rows:
        print("| %s | %s |" % (name, " | ".join(cells)))
    print()


dirs = sys.argv[1:]
names = [os.path.basename(os.path.normpath(d)) for d in dirs]
sorts = [sortrows(d) for d in dirs]
def order(k):
    shape, _, n = k.split("/")
    return (shape != "random", shape, int(n))


keys = sorted(sorts[0], key=order)
table([k.replace("/mergesort/", " ") for k in keys],
      [(n, ["%.3f [%.3f–%.3f] (%.2f)" % s[k] for k in keys]) for n, s in zip(names, sorts)])
cs = [counts(d) for d in dirs]
runs = sorted(cs[0], key=lambda r: order(r.replace("/", "//")))
table(["instructions, %s" % r.replace("/", " ") for r in runs]
      + ["%s, random 1048576" % m for m in ("D1 misses", "LL misses", "mispredicts")],
      [(n, ["%.4f" % c[r][0] for r in runs] + ["%.4f" % c["random/1048576"][i] for i in (1, 2, 3)])
       for n, c in zip(names, cs)])
table(["program, 1 000", "program, 300 000", "above exec, 300 000", "1 000 sorts, 16384", "1 000 sorts, 65536"],
      [(n, [program(d, 1000), program(d, 300000), aboveexec(d, 300000), program(d, 16384, "repeat"),
            program(d, 65536, "repeat")])
       for n, d in zip(names, dirs)])
