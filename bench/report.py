#!/usr/bin/env python3
"""Writes docs/performance.md from the raw results in bench/results/.

Every figure in the document comes from those files, through this script:
the tables and the numbers in the sentences alike, each set beside its
rivals from the same run, on the machine that run names. bench/run.sh calls
it after a run; the performance-doc test calls it with --check, so that the
document cannot drift from the results it reports.

    bench/report.py                 print the document
    bench/report.py --write FILE    write it to FILE (whole, or not at all)
    bench/report.py --check FILE    exit 1 when FILE is not what it would write
"""

import os
import re
import statistics
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
results = os.path.join(here, "results")


def lines(name):
    with open(os.path.join(results, name)) as f:
        return f.read().splitlines()


def heading(rows):
    """The date, the machine and the compiler that head every result."""
    fields = dict(r.split(": ", 1) for r in rows[:3])
    return fields["date"], fields["machine"], fields["compiler"]


def count(x):
    """A whole number with thin groups of three, as the documents write them."""
    return "{:,}".format(int(round(x))).replace(",", " ")


def ratio(x):
    return "%.2f" % x


def span(values):
    lo, hi = min(values), max(values)
    return ratio(lo) if ratio(lo) == ratio(hi) else "%s to %s" % (ratio(lo), ratio(hi))


def power(n):
    k = n.bit_length() - 1
    return "2^%d" % k if n == 1 << k else count(n)


# The sort: bench/results/sort.txt (the benchmark's closing table) and
# sort.log (its console output, for the spread of the repetitions).
sortrows = lines("sort.txt")
sortdate, sortmachine, sortcompiler = heading(sortrows)
sortcols = sortrows[3].split()
table = {}
for row in sortrows[4:]:
    cells = row.split()
    if len(cells) == len(sortcols):
        table[(cells[0], int(cells[1]))] = dict(zip(sortcols, cells))
cvs = []
for row in lines("sort.log"):
    cells = row.split()
    if cells and cells[0].endswith("_cv") and len(cells) > 3:
        cvs.append(float(cells[3]))  # of the CPU time

shapes = [("random", "random"), ("ascending", "ascending"), ("descending", "descending"),
          ("organpipe", "organ pipe"), ("fewdistinct", "few distinct"), ("allequal", "all equal")]
randomsizes = sorted(n for (s, n) in table if s == "random")
big = 1 << 20


# Page faults of one sort alone in a process: bench/results/faults.txt.
faultrows = lines("faults.txt")
faultdate, faultmachine, _ = heading(faultrows)
faults = {}
for row in faultrows[3:]:
    cells = row.split()
    if len(cells) == 4 and cells[1].isdigit():
        faults[(cells[0], int(cells[1]))] = (float(cells[2]), float(cells[3]))


def sortline(shape, label, n):
    r = table[(shape, n)]
    return "| %s, %s | %s | %s | %s | %s | %s | %s | %s | %s / %s |" % (
        label, power(n), r["mergesort"], r["stable_sort"], r["sort"], ratio(float(r["merge/stable"])),
        ratio(float(r["merge/sort"])),
        count(float(r["merged"])), count(float(r["mallocs"])), count(faults[(shape, n)][0]),
        count(faults[(shape, n)][1]))


def f(shape, n, col):
    return float(table[(shape, n)][col])


# Reading and writing: bench/results/cli.txt.
clirows = lines("cli.txt")
clidate, climachine, _ = heading(clirows)
cli = {}
for row in clirows:
    m = re.match(r"bench/(\w+)_median\s.*ns/number=([0-9.]+)ns", row)
    if m:
        cli[m.group(1)] = float(m.group(2))

# Whole processes: bench/results/process.txt, blocks headed "n = N, ...".
procrows = lines("process.txt")
procdate, procmachine, _ = heading(procrows)
blocks = {}
current = None
for row in procrows[3:]:
    m = re.match(r"n = (\d+), (\d+) runs each: (.*)", row)
    if m:
        current = (int(m.group(1)), "perf" if "perf" in m.group(3) else "tick")
        blocks[current] = {"runs": int(m.group(2)), "rows": {}, "cols": None}
    elif current and row.startswith("command"):
        blocks[current]["cols"] = row.split()
    elif current and row.strip():
        fields = row.split()
        blocks[current]["rows"][fields[0]] = fields[1:]


def proc(n, name, col, kind="tick"):
    b = blocks[(n, kind)]
    cols = b["cols"][1:]
    return float(b["rows"][name][cols.index(col)])


# The variants' results, bench/results/paths.txt and tunables.txt, as
# bench/tunables.sh writes them: the timed sort kernel, the timed whole
# program at two sizes and the counts under cachegrind, each variant beside
# the default build of the same run.
def number(x):
    try:
        return float(x)
    except ValueError:
        return None


def readvariants(name):
    rows = lines(name)
    d = {"meta": dict(r.split(": ", 1) for r in rows if re.match(r"^(date|machine|compiler|defaults|commit|rounds): ", r)),
         "kernel": {}, "prog": {}, "counts": {}, "variants": []}
    mode = None
    for row in rows:
        f = row.split()
        if row.startswith("sort kernel:"):
            mode = "kernel"
            continue
        if row.startswith("whole program, n = "):
            mode = int(re.match(r"whole program, n = (\d+)", row).group(1))
            continue
        if row.startswith("counts under cachegrind"):
            mode = "counts"
            continue
        if not f or f[0] == "variant" or mode is None:
            continue
        if mode == "kernel" and len(f) == 8 and number(f[3]) is not None:
            d["kernel"][(f[0], f[1], int(f[2]))] = [float(x) for x in f[3:7]] + [int(f[7])]
        elif isinstance(mode, int) and len(f) == 9 and number(f[1]) is not None:
            d["prog"][(f[0], mode)] = [float(x) for x in f[1:]]
        elif mode == "counts" and len(f) == 6 and number(f[2]) is not None:
            d["counts"][(f[0], f[1])] = [int(x) for x in f[2:]]
        else:
            continue
        if f[0] not in d["variants"]:
            d["variants"].append(f[0])
    d["sizes"] = sorted({(s, n) for (_, s, n) in d["kernel"]}, key=lambda x: (x[0] != "random", x[0], x[1]))
    d["progsizes"] = sorted({n for (_, n) in d["prog"]})
    d["runs"] = sorted({r for (_, r) in d["counts"]}, key=lambda r: (r.startswith("program"), r.split("/")[1]
                                                                     if r.startswith("sort") else "", int(r.split("/")[-1])))
    return d


def cell(median, q1, q3):
    return "%s (%s–%s)" % (ratio(median), ratio(q1), ratio(q3))


def timed(d, v):
    """Each timed input's median ratio to the default and its quartiles."""
    out = {("kernel", s, n): d["kernel"][(v, s, n)][1:4] for (s, n) in d["sizes"]}
    for n in d["progsizes"]:
        r = d["prog"][(v, n)]
        out[("wall", n)] = r[0:3]
        out[("cpu", n)] = r[3:6]
    return out


def counted(d, v):
    """Each count of the variant as a ratio to the default's."""
    return {(run, k): d["counts"][(v, run)][k] / d["counts"][("default", run)][k]
            for run in d["runs"] for k in range(4) if d["counts"][("default", run)][k] > 0}


def runlabel(run):
    parts = run.split("/")
    return ("sort, %s %s" % (parts[1], power(int(parts[2])))) if parts[0] == "sort" else \
        "program, %s" % count(int(parts[1]))


def tables(d, w, names):
    """The counts and the timed ratios of the variants names of d, as two tables."""
    cols = [(run, 0) for run in d["runs"]] + [(run, k) for run in d["runs"] for k in (2, 3)
                                              if run in ("sort/random/1048576", "program/300000")]
    events = ["instructions", "D1 misses", "LL misses", "mispredicts"]
    w("| variant | " + " | ".join("%s: %s" % (events[k], runlabel(run)) for run, k in cols) + " |")
    w("|" + " --- |" + " ---: |" * len(cols))
    for v in names:
        if v == "default":
            w("| default | " + " | ".join("%.1f M" % (d["counts"][(v, run)][k] / 1e6) for run, k in cols) + " |")
        else:
            c = counted(d, v)
            w("| %s | " % v + " | ".join(ratio(c[(run, k)]) for run, k in cols) + " |")
    w("")
    heads = ["sort, %s %s" % (s, power(n)) for (s, n) in d["sizes"]]
    for n in d["progsizes"]:
        heads += ["program, %s, wall" % count(n), "program, %s, CPU" % count(n)]
    w("| variant | " + " | ".join(heads) + " |")
    w("|" + " --- |" + " ---: |" * len(heads))
    for v in names:
        if v == "default":
            cells = ["%.1f ns" % d["kernel"][(v, s, n)][0] for (s, n) in d["sizes"]] + ["1"] * (2 * len(d["progsizes"]))
        else:
            t = timed(d, v)
            cells = [cell(*t[("kernel", s, n)]) for (s, n) in d["sizes"]]
            for n in d["progsizes"]:
                cells += [cell(*t[("wall", n)]), cell(*t[("cpu", n)])]
        w("| %s | %s |" % (v, " | ".join(cells)))
    w("")


def runof(key):
    """The counted run that stands for a timed input, where there is one."""
    return "sort/%s/%d" % (key[1], key[2]) if key[0] == "kernel" else "program/%d" % key[1]


def inputname(key):
    if key[0] == "faults":
        return "program, %s, page faults" % count(key[1])
    return "sort, %s %s" % (key[1], power(key[2])) if key[0] == "kernel" else \
        "program, %s, %s" % (count(key[1]), "wall" if key[0] == "wall" else "CPU")


def spread(d):
    """The rounds' spread in d: the median half-width of the interquartile
    ranges of every variant's ratios, the baselines' aside."""
    return statistics.median((q3 - q1) / 2 for v in d["variants"] if v != "default" and not re.match(r"^[0-9a-f]{7,40}$", v)
                             for (_, q1, q3) in timed(d, v).values())


# How far a count must move to back a time. Instructions and last-level
# misses: 1 %. Mispredictions: 5 %, since cachegrind's predictor is indexed
# by where the code lies, and builds that run the same sort on the same data
# differ by up to 3 % in it (random 2^10 without the stagger, which a sort
# of 2^10 values never lays out: 1 434 against 1 476).
countmargin = {0: 0.01, 2: 0.01, 3: 0.05}
# How far the whole program's page faults must move to count as a cost of
# their own: 10 %. At 300 000 numbers a whole huge page, 511 faults, about a
# fifth of the program's, fits in the storage in some rounds and not in
# others, by where the heap puts it, and the median over the rounds hides
# most of that, not all.
faultmargin = 0.10


def faultratio(d, v, n):
    return d["prog"][(v, n)][6] / d["prog"][("default", n)][6]


def verdict(d, v):
    """What variant v shows of the path it takes out: the inputs on which it is
    slower beyond the spread (the whole interquartile range above 1) where
    a count of the same input moves up too (instructions, last-level misses
    or mispredictions, by countmargin), and those on which it is faster
    beyond the spread (the range below 1) with a count that moves down. An
    effect of more than twice the spread counts without the counts:
    cachegrind models neither the TLB nor the processor's queue of loads and
    stores, and chance does not make one that large. The whole program's
    page faults are a cost of their own: more by faultmargin count as
    slower, fewer as faster. The path pays where the first are some and the
    second none. Any other input is one it cannot speed up or slow down: its
    times differ by chance."""
    c = counted(d, v)
    large = 2 * spread(d)

    def counts(key, up):
        return any(c.get((runof(key), k), 1.0) >= 1 + m if up else c.get((runof(key), k), 1.0) <= 1 - m
                   for k, m in countmargin.items())
    t = timed(d, v)
    slower = [key for key, (_, q1, _) in t.items() if q1 > 1 and (counts(key, True) or q1 > 1 + large)]
    faster = [key for key, (_, _, q3) in t.items() if q3 < 1 and (counts(key, False) or q3 < 1 - large)]
    slower += [("faults", n) for n in d["progsizes"] if faultratio(d, v, n) >= 1 + faultmargin]
    faster += [("faults", n) for n in d["progsizes"] if faultratio(d, v, n) <= 1 - faultmargin]
    return slower, faster, bool(slower) and not faster


# Where each path that a variant takes out lives in src/, so that the tree
# can be held to what its measurements decided.
pathsin = {"nostagger": ("merge.h", "stagger = 16;", "a window's results set a cache line off from the result"),
           "nocopyloop": ("merge.cpp", "copyloopmax", "copies of a few values made as a loop, not memcpy"),
           "nofixedbodies": ("merge.cpp", "fixed<", "bodies compiled for calls on four and five values"),
           "nosmallbodies": ("merge.cpp", "sorttwo", "calls on two and three values written out"),
           "nohugepages": ("merge.cpp", "MADV_HUGEPAGE", "the storage's whole 2 MiB pages asked for as huge pages"),
           "noeightdigits": ("cli.cpp", "eightdigits", "the reading taking eight digits at once")}


def insrc(path):
    with open(os.path.join(here, "..", "src", pathsin[path][0])) as fh:
        return pathsin[path][1] in fh.read()


# paths.txt is the run that decided which paths and which block size stay,
# of the commit it names, where each path was still there to take out;
# tunables.txt is of the tree as it is, beside an earlier commit.
paths = readvariants("paths.txt")
pathvariants = [v for v in paths["variants"] if not re.match(r"^[0-9a-f]{7,40}$", v)]
tunables = readvariants("tunables.txt")
base = [v for v in tunables["variants"] if re.match(r"^[0-9a-f]{7,40}$", v)]

out = []
w = out.append
w("# What merge costs")
w("")
w("Every figure here comes from the raw results in `bench/results/`, each")
w("file headed by the date and the machine of the run that wrote it, and is")
w("set beside its rivals from that same run: `bench/run.sh` runs the")
w("benchmarks and `bench/report.py` writes this page from what they wrote.")
w("The machines are shared virtual ones, and the figures move with their")
w("load: over the repetitions of each sort benchmark the coefficient of")
w("variation was %.0f %% for the median benchmark and up to %.0f %%. Read a single"
  % (statistics.median(cvs), max(cvs)))
w("cell as a rough figure, and the rows and columns together for the trend.")
w("")
w("To reproduce them on a release build, once `./prereqs.sh bench` has")
w("installed what the benchmarks, the plot and this report need:")
w("")
w("```sh")
w("cmake --preset release && cmake --build --preset release")
w("bench/run.sh")
w("```")
w("")
w("## The sort")
w("")
w("`bench/results/sort.txt`, %s, on %s, %s." % (sortdate, sortmachine, sortcompiler.split(",")[0]))
w("`mergesort` against `std::stable_sort` and `std::sort` on the same data, ns")
w("per value, medians of the repetitions (the copy of the input into the")
w("working array at each iteration is counted for all three alike). Each is")
w("timed after one untimed sort, so that the heap is in the state one sort")
w("leaves it in. \"merged\" is the number of merged arrays a sort makes, over")
w("and above the two copies every call on two or more values makes;")
w("\"mallocs\" how often a sort calls malloc: once, for the storage that holds")
w("all its arrays. \"faults\" are the page faults of one `mergesort`, against")
w("`std::stable_sort`'s, each sort alone in a process of its own as a run of")
w("the program is, less those of drawing its input: the median of five such")
w("runs, from `bench/results/faults.txt` (%s, on %s)." % (faultdate, faultmachine))
w("")
w("| input, n | mergesort | stable_sort | sort | ÷ stable_sort | ÷ sort | merged | mallocs | faults |")
w("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
for n in randomsizes:
    if n.bit_length() % 2 == 1 or n == randomsizes[-1]:  # every second power of two
        w(sortline("random", "random", n))
for shape, label in shapes[1:]:
    w(sortline(shape, label, big))
w("")
w("![ns per value against n for random input](sort-random.png)")
w("")
# From the smallest size at which mergesort is faster than std::stable_sort
# there and at every larger size.
ahead = [n for n in randomsizes if all(f("random", m, "merge/stable") < 1 for m in randomsizes if m >= n)]
if ahead:
    start = ahead[0]
    stab = [f("random", n, "merge/stable") for n in randomsizes if n >= start]
    quick = [f("random", n, "merge/sort") for n in randomsizes if n >= start]
    w("On random data, from %s values up, `mergesort` takes %s of"
      % (power(start), span(stab)))
    w("`std::stable_sort`'s time and %s of `std::sort`'s: its merge places each" % span(quick))
    w("value with one comparison and no branch on it, where a sort that branches")
    w("loses half its guesses on random data (docs/mergesort.md, \"The merge")
    w("loop\").")
    below = [n for n in randomsizes if n < start]
    if below:
        w("Below that it is the slower: %s of `std::stable_sort`'s time at %s."
          % (" and ".join(ratio(f("random", n, "merge/stable")) for n in below),
             " and ".join(power(n) for n in below)))
last = randomsizes[-1]
pages = 3 * last * 4 / 4096
mergefaults = faults[("random", last)][0]
w("The page faults are those of the sort's storage, whose region of 3n values")
w("spans %s pages of 4 KiB at %s: a sort faults %s pages in, %s, and"
  % (count(pages), power(last), count(mergefaults),
     "fewer than it spans, since the kernel gave it huge pages" if mergefaults < pages / 2
     else "each page once at most"))
w("`std::stable_sort`, whose buffer holds half the values, %s." % count(faults[("random", last)][1]))
w("")
w("On the other shapes the sort pays for what the algorithm prescribes: the")
w("copies into the halves and back at every level, and on descending and")
w("organ-pipe input nothing to gain from the branch-free merge, whose")
w("branches a predictor would get right there. At %s, ascending and"
  % power(big))
w("all-equal input merge nothing and cost the copies alone (%s and %s times"
  % (ratio(f("ascending", big, "merge/stable")), ratio(f("allequal", big, "merge/stable"))))
w("`std::stable_sort`'s time); descending input merges at every call (%s"
  % ratio(f("descending", big, "merge/stable")))
w("times); organ-pipe input in half of them (%s times); few distinct values"
  % ratio(f("organpipe", big, "merge/stable")))
w("%s times." % ratio(f("fewdistinct", big, "merge/stable")))
w("")
w("## What each path pays")
w("")
w("`bench/results/paths.txt`, %s, on %s, of commit %s: each"
  % (paths["meta"]["date"], paths["meta"]["machine"], paths["meta"]["commit"].split(",")[0][:7]))
w("variant is the release build with one special path taken out or one")
w("tunable set otherwise, beside the build as it was (\"default\") in the same")
w("run. First what valgrind's cachegrind counts, which is the same from run")
w("to run: instructions, simulated data misses in the first-level and the")
w("last-level cache, and mispredicted branches, of one sort of the sort")
w("benchmark's first input (less the drawing of it) and of the whole program")
w("on random numbers; the default's counts, and each variant's as a ratio to")
w("them.")
w("")
tables(paths, w, pathvariants)
w("The second table is timed: the sort benchmark, and the whole program's")
w("work above exec, every variant in turn, %s rounds; each round's time as a"
  % paths["meta"]["rounds"].split(",")[0])
w("ratio to the default's in the same round, given as the median over the")
w("rounds and, in brackets, the first and third quartiles. The default's row")
w("holds its ns per value.")
w("")
w("A path stays where it pays: without it, some input takes longer beyond the")
w("spread (the whole interquartile range above 1) while a count of it moves up")
w("too (instructions or last-level misses by 1 %, mispredictions, which")
w("cachegrind's predictor ties to where the code lies, by 5 %), and no input")
w("is faster beyond the spread (the range below 1) with a count that moves")
w("down as far. An effect of more than twice the rounds' spread (the median")
w("half-width of the interquartile ranges, %.1f %% in this run) decides"
  % (100 * spread(paths)))
w("without the counts: cachegrind models neither the TLB nor the processor's")
w("queue of loads and stores, and chance does not make one that large. The")
w("whole program's page faults are a cost of their own: %d %% more of them"
  % round(100 * faultmargin))
w("count as slower, %d %% fewer as faster. Any other input decides nothing:"
  % round(100 * faultmargin))
w("its times can differ only by chance, or cannot be told from it.")
w("")
for v in [x for x in pathsin if x in paths["variants"]]:
    slower, faster, pays = verdict(paths, v)
    def listed(keys, worse):
        times = [inputname(k) for k in keys if k[0] != "faults"]
        faults = [count(k[1]) for k in keys if k[0] == "faults"]
        parts = []
        if times:
            parts.append("%s %s %s beyond the spread, backed by a count or by its size"
                         % (" and ".join(times), "is" if len(times) == 1 else "are", "slower" if worse else "faster"))
        if faults:
            parts.append("the whole program at %s numbers faults %s pages" % (" and ".join(faults),
                                                                             "more" if worse else "fewer"))
        return " and ".join(parts)
    why = ["without it, %s" % (listed(slower, True) if slower else "no input is slower")]
    if faster:
        why.append(listed(faster, False))
    w("- %s (`%s`): %s; %s." % (pathsin[v][2][0].upper() + pathsin[v][2][1:], v, "; ".join(why),
                                "kept" if pays else "removed"))
# The block's size: the geometric mean of each value's median ratios over
# every timed input, and the rounds' spread. A value is within the spread of
# the best when its mean is, and it slows no input beyond the spread against
# the build as it was. Of those, the count decides that does not flake: the
# fewest page faults of the whole program, at each size in turn, and then
# the least value, which holds the least memory.
blockvariants = ["default"] + [v for v in pathvariants if v.startswith("arenamax=")]
value = {v: int(paths["meta"]["defaults"].split()[0].split("=")[1]) if v == "default" else int(v.split("=")[1])
         for v in blockvariants}
mean = {v: statistics.geometric_mean([m for (m, _, _) in timed(paths, v).values()]) if v != "default" else 1.0
        for v in blockvariants}
halfwidth = spread(paths)
bestv = min(blockvariants, key=lambda v: mean[v])
within = [v for v in blockvariants if mean[v] <= mean[bestv] * (1 + halfwidth)
          and (v == "default" or not any(q1 > 1 for (_, q1, _) in timed(paths, v).values()))]


def blockfaults(v):
    return tuple(paths["prog"][(v, n)][6] for n in paths["progsizes"])


# The fewest faults at each size in turn, within faultmargin of the fewest.
fewest = list(within)
for i in range(len(paths["progsizes"])):
    least = min(blockfaults(v)[i] for v in fewest)
    fewest = [v for v in fewest if blockfaults(v)[i] <= least * (1 + faultmargin)]
chosen = min(fewest, key=lambda v: value[v])
w("- The block's size, `arenamax`: of %s values, %s was the fastest (the"
  % (", ".join(str(value[v]) for v in sorted(blockvariants, key=lambda v: value[v])), value[bestv]))
w("  geometric mean of its ratios, %s, against a spread of %.1f %%), and %s"
  % (ratio(mean[bestv]), 100 * halfwidth, " and ".join(str(value[v]) for v in sorted(within, key=lambda v: value[v]))))
w("  %s within the spread of it without slowing any input beyond the spread."
  % ("is" if len(within) == 1 else "are"))
w("  Of these, %s %s the whole program fault the fewest pages, within %d %%"
  % (" and ".join(str(value[v]) for v in sorted(fewest, key=lambda v: value[v])),
     "has" if len(fewest) == 1 else "have", round(100 * faultmargin)))
w("  (%s at %s numbers), and the least of them, %s values, is the default."
  % (" and ".join(count(x) for x in blockfaults(chosen)), " and ".join(count(n) for n in paths["progsizes"]),
     value[chosen]))
w("")
w("## Against an earlier commit")
w("")
w("`bench/results/tunables.txt`, %s, on %s: the tree as it is (commit %s) as the"
  % (tunables["meta"]["date"], tunables["meta"]["machine"], tunables["meta"]["commit"].split(",")[0][:7]))
w("default, and beside it, in the same run and measured the same way, the")
w("build of commit %s, timed by the tree's sort benchmark; ratios to the" % (base[0][:7] if base else "none"))
w("default, so that a ratio above 1 is slower than the tree.")
w("")
tables(tunables, w, ["default"] + base)
w("## Reading and writing")
w("")
w("`bench/results/cli.txt`, %s, on %s: per full-width number" % (clidate, climachine))
w("(`-2147483648` to `2147483647`, ten digits and a sign half the time), CPU")
w("time, medians of the repetitions.")
w("")
w("| | ns per number |")
w("| --- | ---: |")
for key, label in [("read_argvalue", "`argvalue`"), ("read_atoi", "`atoi`"), ("write_writeline", "`writeline`"),
                   ("write_printf", "`printf(\"%d \")`"), ("both_fast", "reading and writing"),
                   ("both_plain", "`atoi` and `printf`")]:
    w("| %s | %.1f |" % (label, cli[key]))
w("")
w("Reading plus writing costs %s of `atoi` plus `printf`." % ratio(cli["both_fast"] / cli["both_plain"]))
w("")
w("## Whole process")
w("")
w("`bench/results/process.txt`, %s, on %s." % (procdate, procmachine))
w("`bench/process.sh` runs each program on random full-range arguments, all in")
w("turn, with standard output on `/dev/null` and a 64 MiB stack, so that exec")
w("takes the longest argument list it allows. `plain` is the same algorithm written")
w("plainly (`atoi`, `printf(\"%d \")` per value, an if/else merge, every array")
w("from malloc); `floor` is this program's reading and writing around")
w("`std::sort` in place, the least any comparison sort can cost here; `noop`")
w("takes the arguments and does nothing, which is what exec itself costs;")
w("`hello` is a C program that prints one line. \"Above exec\" is what a program")
w("costs beyond `noop`, as a ratio to what `floor` costs beyond it.")
w("")
w("CPU times and faults are means over the runs, wall times and peaks")
w("medians. This kernel splits a process's time between user and system by")
w("what it was doing at each timer tick, so one run's user time is a count of")
w("a few ticks; the mean over many runs is a fair estimate, a median of such")
w("counts is not.")
small = blocks[(3, "tick")]
w("")
w("Three numbers, %s runs each:" % count(small["runs"]))
w("")
w("| | CPU ms | wall ms | peak KiB |")
w("| --- | ---: | ---: | ---: |")
for name in ["merge", "hello", "floor", "noop", "plain"]:
    if name in small["rows"]:
        w("| %s | %.3f | %.3f | %s |" % (name, proc(3, name, "cpu-ms"), proc(3, name, "wall-ms"),
                                         count(proc(3, name, "peak-KiB"))))
largest = max(n for (n, k) in blocks if k == "tick")
lb = blocks[(largest, "tick")]
w("")
w("%s numbers, %s runs each:" % (count(largest), count(lb["runs"])))
w("")
w("| | user ms | sys ms | wall ms | peak KiB | faults | peak ÷ plain | wall above exec ÷ floor's | CPU above exec ÷ floor's |")
w("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
for name in ["merge", "floor", "plain", "sort-n", "noop"]:
    if name in lb["rows"]:
        w("| %s | %.1f | %.1f | %.1f | %s | %s | %s | %s | %s |" % (
            name if name != "sort-n" else "sort -n (one per line)", proc(largest, name, "user-ms"),
            proc(largest, name, "sys-ms"), proc(largest, name, "wall-ms"), count(proc(largest, name, "peak-KiB")),
            count(proc(largest, name, "faults")), ratio(proc(largest, name, "peak/plain")),
            ratio(proc(largest, name, "wall>exec/floor")), ratio(proc(largest, name, "cpu>exec/floor"))))
w("")
w("Above exec, `merge` takes %s of the floor's wall time and %s of its CPU"
  % (ratio(proc(largest, "merge", "wall>exec/floor")), ratio(proc(largest, "merge", "cpu>exec/floor"))))
w("time, in %s of the floor's user time: it sorts in less user time than"
  % ratio(proc(largest, "merge", "user-ms") / proc(largest, "floor", "user-ms")))
w("`std::sort` in place, and pays instead in system time, %.1f ms more than the"
  % (proc(largest, "merge", "sys-ms") - proc(largest, "floor", "sys-ms")))
w("floor's, for the pages of its copies and merged arrays: %s faults to the"
  % count(proc(largest, "merge", "faults") - proc(largest, "noop", "faults")))
w("floor's %s over what exec alone takes. Up to four times the values are in"
  % count(proc(largest, "floor", "faults") - proc(largest, "noop", "faults")))
w("memory at once, and glibc maps its largest arrays afresh and hands them")
w("back when freed, where the floor sorts one array in place. Its peak memory")
w("is %s of the plain version's." % ratio(proc(largest, "merge", "peak/plain")))
perf = sorted(n for (n, k) in blocks if k == "perf")
if perf:
    w("")
    w("From perf's samples of user mode every 50 us, over %s more runs each,"
      % count(blocks[(perf[-1], "perf")]["runs"]))
    w("`merge` took %s of the floor's user time (perf's bookkeeping makes"
      % " and ".join("%s at %s numbers" % (ratio(proc(n, "merge", "user/floor", "perf")), count(n)) for n in perf))
    w("every program a little slower, so its times are not set beside the")
    w("table's).")
w("")
document = "\n".join(out)

if len(sys.argv) == 3 and sys.argv[1] == "--check":
    with open(sys.argv[2]) as fh:
        if fh.read() != document:
            sys.exit("%s is not what bench/report.py makes of bench/results/: run it with --write" % sys.argv[2])
elif len(sys.argv) == 3 and sys.argv[1] == "--write":
    with open(sys.argv[2] + ".part", "w") as fh:
        fh.write(document)
    os.replace(sys.argv[2] + ".part", sys.argv[2])
elif len(sys.argv) == 1:
    sys.stdout.write(document)
else:
    sys.exit(__doc__)
