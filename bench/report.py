#!/usr/bin/env python3
"""Writes docs/performance.md from the raw results in bench/results/.

Every figure in the document comes from those files, through this script:
the tables and the numbers in the sentences alike, each set beside its
rivals from the same run, on the machine that run names. bench/results.py
reads the files, bench/rule.py judges the variants' runs, and this script
writes the page. bench/run.sh calls it after a run; the performance test
calls it with --check, so that the document cannot drift from the results
it reports. It reads nothing of src/: the page says which commit, and which
values of the tunables, each run measured.

    bench/report.py                 print the document
    bench/report.py --write FILE    write it to FILE (whole, or not at all)
    bench/report.py --check FILE    exit 1 when FILE is not what it would write
"""

import os
import statistics
import sys

# The modules beside this one, imported without leaving a bytecode cache in
# the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import results  # noqa: E402
import rule  # noqa: E402

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "results")

# What each variant of a paths run takes out, for the verdicts' sentences.
takesout = {"nostagger": "a window's results set a cache line off from the result",
            "nofixedbodies": "bodies compiled for calls on four and five values",
            "nosmallbodies": "calls on two and three values written out",
            "nohugepages": "the storage's whole huge pages asked for as such",
            "noblock": "the block, where the small calls find their places in a table"}
shapes = [("random", "random"), ("ascending", "ascending"), ("descending", "descending"),
          ("organpipe", "organ pipe"), ("fewdistinct", "few distinct"), ("allequal", "all equal")]
big = 1 << 20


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


def also(items):
    return " and ".join(items)


def commitof(meta):
    """The commit a run names, and whether it had changes never committed."""
    commit = meta.get("commit", "none")
    return commit.split(",")[0][:7] + (", with changes never committed" if "with changes" in commit else "")


def runlabel(run):
    parts = run.split("/")
    return "sort, %s %s" % (parts[1], power(int(parts[2]))) if parts[0] == "sort" else \
        "program, %s" % count(int(parts[1]))


def inputname(key):
    if key[0] == "faults":
        return "program, %s, page faults" % count(key[1])
    return "sort, %s %s" % (key[1], power(key[2])) if key[0] == "kernel" else \
        "program, %s, %s" % (count(key[1]), "wall" if key[0] == "wall" else "CPU")


def cell(median, q1, q3):
    return "%s (%s–%s)" % (ratio(median), ratio(q1), ratio(q3))


def tables(d, names):
    """The counts and the timed ratios of the variants names of d, as two tables."""
    cols = [(run, 0) for run in d["runs"]] + [(run, k) for run in d["runs"] for k in (2, 3)
                                              if run in ("sort/random/1048576", "program/300000")]
    events = ["instructions", "D1 misses", "LL misses", "mispredicts"]
    out = ["| variant | " + " | ".join("%s: %s" % (events[k], runlabel(run)) for run, k in cols) + " |",
           "|" + " --- |" + " ---: |" * len(cols)]
    for v in names:
        if v == "default":
            out.append("| default | " + " | ".join("%.1f M" % (d["counts"][(v, run)][k] / 1e6) for run, k in cols)
                       + " |")
        else:
            c = rule.counted(d, v)
            out.append("| %s | " % v + " | ".join(ratio(c[(run, k)]) for run, k in cols) + " |")
    heads = ["sort, %s %s" % (s, power(n)) for (s, n) in d["sizes"]]
    for n in d["progsizes"]:
        heads += ["program, %s, wall" % count(n), "program, %s, CPU" % count(n)]
    out += ["", "| variant | " + " | ".join(heads) + " |", "|" + " --- |" + " ---: |" * len(heads)]
    for v in names:
        if v == "default":
            cells = ["%.1f ns" % d["kernel"][(v, s, n)][0] for (s, n) in d["sizes"]] + ["1"] * (2 * len(d["progsizes"]))
        else:
            t = rule.timed(d, v)
            cells = [cell(*t[("kernel", s, n)]) for (s, n) in d["sizes"]]
            for n in d["progsizes"]:
                cells += [cell(*t[("wall", n)]), cell(*t[("cpu", n)])]
        out.append("| %s | %s |" % (v, " | ".join(cells)))
    return "\n".join(out) + "\n"


def listed(keys, worse):
    """The inputs of a verdict, as a clause."""
    times = [inputname(k) for k in keys if k[0] != "faults"]
    faults = [count(k[1]) for k in keys if k[0] == "faults"]
    parts = []
    if times:
        parts.append("%s %s %s beyond the spread, backed by a count or by its size"
                     % (also(times), "is" if len(times) == 1 else "are", "slower" if worse else "faster"))
    if faults:
        parts.append("the whole program at %s numbers faults %s pages" % (also(faults), "more" if worse else "fewer"))
    return also(parts)


def verdicts(d):
    """A line for each path the run took out: what it showed and what the
    rule makes of it."""
    out = []
    for v in [x for x in takesout if x in d["variants"]]:
        slower, faster, pays = rule.verdict(d, v)
        why = ["without it, %s" % (listed(slower, True) if slower else "no input is slower")]
        if faster:
            why.append(listed(faster, False))
        out.append("- %s (`%s`): %s; %s." % (takesout[v][0].upper() + takesout[v][1:], v, "; ".join(why),
                                             "it pays" if pays else "it does not pay"))
    return "\n".join(out)


def blocksentence(d):
    b = rule.blocklimit(d)
    value, byvalue = b["value"], (lambda vs: sorted(vs, key=lambda v: b["value"][v]))
    return f"""\
- The block's limit: of {", ".join(str(value[v]) for v in byvalue(value))} values, {value[b["best"]]} was the fastest (the
  geometric mean of its ratios, {ratio(b["mean"][b["best"]])}, against a spread of {100 * rule.spread(d):.1f} %), and {also(str(value[v]) for v in byvalue(b["within"]))}
  {"is" if len(b["within"]) == 1 else "are"} within the spread of it without slowing any input beyond the spread.
  Of these, {also(str(value[v]) for v in byvalue(b["fewest"]))} {"has" if len(b["fewest"]) == 1 else "have"} the whole program fault the fewest pages, within {round(100 * rule.faultmargin)} %
  ({also(count(x) for x in b["faults"])} at {also(count(n) for n in d["progsizes"])} numbers), and the least of them, {value[b["chosen"]]} values, is the one to keep."""


def page():
    srt = results.sort(folder)
    table, cvs = srt["table"], srt["cvs"]
    flt = results.faults(folder)
    cli = results.cli(folder)
    proc = results.process(folder)
    paths = results.variants(os.path.join(folder, "paths.txt"))
    tunables = results.variants(os.path.join(folder, "tunables.txt"))
    base = [v for v in tunables["variants"] if results.isbaseline(v)]
    randomsizes = sorted(n for (s, n) in table if s == "random")

    def f(shape, n, col):
        return float(table[(shape, n)][col])

    # Boost.Sort's columns, where the run had it.
    boost = all(float(r.get("pdqsort", 0)) > 0 for r in table.values())
    rivals = ["spinsort", "flat_stable_sort", "pdqsort"] if boost else []

    def sortline(shape, label, n):
        r = table[(shape, n)]
        return "| %s, %s | %s | %s | %s | %s | %s | %s | %s | %s / %s |" % (
            label, power(n), r["mergesort"], r["stable_sort"], r["sort"], ratio(float(r["merge/stable"])),
            ratio(float(r["merge/sort"])), count(float(r["merged"])), count(float(r["mallocs"])),
            count(flt["counts"][(shape, n)][0]), count(flt["counts"][(shape, n)][1])) + \
            "".join(" %s |" % r[x] for x in rivals) + (" %s |" % ratio(float(r["merge/pdqsort"])) if boost else "")

    rows = [sortline("random", "random", n) for n in randomsizes
            if n.bit_length() % 2 == 1 or n == randomsizes[-1]]  # every second power of two
    rows += [sortline(shape, label, big) for shape, label in shapes[1:]]

    # From the smallest size at which mergesort is faster than
    # std::stable_sort there and at every larger size.
    ahead = [n for n in randomsizes if all(f("random", m, "merge/stable") < 1 for m in randomsizes if m >= n)]
    lead = ""
    if ahead:
        start = ahead[0]
        stab = span([f("random", n, "merge/stable") for n in randomsizes if n >= start])
        quick = span([f("random", n, "merge/sort") for n in randomsizes if n >= start])
        lead = f"""On random data, from {power(start)} values up, `mergesort` takes {stab} of
`std::stable_sort`'s time and {quick} of `std::sort`'s: its merge places each
value with one comparison and no branch on it, where a sort that branches
loses half its guesses on random data (docs/mergesort.md, "The merge
loop").
"""
        below = [n for n in randomsizes if n < start]
        if below:
            lead += "Below that it is the slower: %s of `std::stable_sort`'s time at %s.\n" % (
                also(ratio(f("random", n, "merge/stable")) for n in below), also(power(n) for n in below))
    rivalheads = "".join(" %s |" % x for x in rivals) + (" ÷ pdqsort |" if boost else "")
    rivalrule = " ---: |" * (len(rivals) + boost)
    if boost:
        lead += """Boost.Sort's sorts, which a C++ user may already have, on the same data: at
%s random values `mergesort` takes %s of `spinsort`'s time, %s of
`flat_stable_sort`'s (both stable) and %s of `pdqsort`'s, which is not.
""" % (power(big), ratio(f("random", big, "mergesort") / f("random", big, "spinsort")),
       ratio(f("random", big, "mergesort") / f("random", big, "flat_stable_sort")),
       ratio(float(table[("random", big)]["merge/pdqsort"])))
    last = randomsizes[-1]
    pages = 3 * last * 4 / 4096
    mergefaults = flt["counts"][("random", last)][0]
    howfaulted = ("fewer than it spans, since the kernel gave it huge pages" if mergefaults < pages / 2
                  else "each page once at most")

    def pf(name, col, n=None, kind="tick"):
        return results.figure(proc, n if n is not None else largest, name, col, kind)

    small = proc["blocks"][(3, "tick")]
    largest = max(n for (n, k) in proc["blocks"] if k == "tick")
    lb = proc["blocks"][(largest, "tick")]
    threerows = "\n".join("| %s | %.3f | %.3f | %s |" % (name, pf(name, "cpu-ms", 3), pf(name, "wall-ms", 3),
                                                         count(pf(name, "peak-KiB", 3)))
                          for name in ["merge", "hello", "floor", "noop", "plain"] if name in small["rows"])
    bigrows = "\n".join("| %s | %.1f | %.1f | %.1f | %s | %s | %s | %s | %s |" % (
        name if name != "sort-n" else "sort -n (one per line)", pf(name, "user-ms"), pf(name, "sys-ms"),
        pf(name, "wall-ms"), count(pf(name, "peak-KiB")), count(pf(name, "faults")), ratio(pf(name, "peak/plain")),
        ratio(pf(name, "wall>exec/floor")), ratio(pf(name, "cpu>exec/floor")))
        for name in ["merge", "floor", "plain", "sort-n", "noop"] if name in lb["rows"])
    perf = sorted(n for (n, k) in proc["blocks"] if k == "perf")
    perftext = ""
    if perf:
        perftext = f"""
From perf's samples of user mode every 50 us, over {count(proc["blocks"][(perf[-1], "perf")]["runs"])} more runs each,
`merge` took {also("%s at %s numbers" % (ratio(pf("merge", "user/floor", n, "perf")), count(n)) for n in perf)} of the floor's user time (perf's bookkeeping makes
every program a little slower, so its times are not set beside the
table's).
"""
    cliline = "\n".join("| %s | %.1f |" % (label, cli["ns"][key]) for key, label in [
        ("read_argvalue", "`argvalue`"), ("read_atoi", "`atoi`"), ("write_writeline", "`writeline`"),
        ("write_printf", "`printf(\"%d \")`"), ("both_fast", "reading and writing"),
        ("both_plain", "`atoi` and `printf`")])
    pm = paths["meta"]
    tm = tunables["meta"]

    return f"""# What merge costs

Every figure here comes from the raw results in `bench/results/`, each
file headed by the date and the machine of the run that wrote it, and is
set beside its rivals from that same run: `bench/run.sh` runs the
benchmarks and `bench/report.py` writes this page from what they wrote.
The machines are shared virtual ones, and the figures move with their
load: over the repetitions of each sort benchmark the coefficient of
variation was {statistics.median(cvs):.0f} % for the median benchmark and up to {max(cvs):.0f} %. Read a single
cell as a rough figure, and the rows and columns together for the trend.

To reproduce them on a release build, once `./prereqs.sh bench` has
installed what the benchmarks, the plot and this report need:

```sh
cmake --preset release && cmake --build --preset release
bench/run.sh
```

## The sort

`bench/results/sort.txt`, {srt["date"]}, on {srt["machine"]}, {srt["compiler"].split(",")[0]}.
`mergesort` against `std::stable_sort` and `std::sort`{", and Boost.Sort's three last," if boost else ""} on the same data, ns
per value, medians of the repetitions (the copy of the input into the
working array at each iteration is counted for all alike). Each is
timed after one untimed sort, so that the heap is in the state one sort
leaves it in. "merged" is the number of merged arrays a sort makes, over
and above the two copies every call on two or more values makes;
"mallocs" how often a sort calls malloc: once, for the storage that holds
all its arrays. "faults" are the page faults of one `mergesort`, against
`std::stable_sort`'s, each sort alone in a process of its own as a run of
the program is, less those of drawing its input: the median of five such
runs, from `bench/results/faults.txt` ({flt["date"]}, on {flt["machine"]}).

| input, n | mergesort | stable_sort | sort | ÷ stable_sort | ÷ sort | merged | mallocs | faults |{rivalheads}
| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |{rivalrule}
{chr(10).join(rows)}

![ns per value against n for random input](sort-random.png)

{lead}The page faults are those of the sort's storage, whose region of 3n values
spans {count(pages)} pages of 4 KiB at {power(last)}: a sort faults {count(mergefaults)} pages in, {howfaulted}, and
`std::stable_sort`, whose buffer holds half the values, {count(flt["counts"][("random", last)][1])}.

On the other shapes the sort pays for what the algorithm prescribes: the
copies into the halves and back at every level, and on descending and
organ-pipe input nothing to gain from the branch-free merge, whose
branches a predictor would get right there. At {power(big)}, ascending and
all-equal input merge nothing and cost the copies alone ({ratio(f("ascending", big, "merge/stable"))} and {ratio(f("allequal", big, "merge/stable"))} times
`std::stable_sort`'s time); descending input merges at every call ({ratio(f("descending", big, "merge/stable"))}
times); organ-pipe input in half of them ({ratio(f("organpipe", big, "merge/stable"))} times); few distinct values
{ratio(f("fewdistinct", big, "merge/stable"))} times.

## What each path pays

`bench/results/paths.txt`, {pm["date"]}, on {pm["machine"]}, of commit {commitof(pm)},
whose build as it was ("default") had {pm.get("defaults", "defaults it does not name")}: each
variant is that build with one special path taken out or one tunable set
otherwise, beside the default in the same run. First what valgrind's
cachegrind counts, which is the same from run to run: instructions,
simulated data misses in the first-level and the last-level cache, and
mispredicted branches, of one sort of the sort benchmark's first input
(less the drawing of it) and of the whole program on random numbers; the
default's counts, and each variant's as a ratio to them.

{tables(paths, [v for v in paths["variants"] if not results.isbaseline(v)])}
The second table is timed: the sort benchmark, and the whole program's
work above exec, every variant in turn, {pm["rounds"].split(",")[0]} rounds; each round's time as a
ratio to the default's in the same round, given as the median over the
rounds and, in brackets, the first and third quartiles. The default's row
holds its ns per value.

A path pays where, without it, some input takes longer beyond the
spread (the whole interquartile range above 1) while a count of it moves up
too (instructions or last-level misses by {round(100 * rule.countmargin[0])} %, mispredictions, which
cachegrind's predictor ties to where the code lies, by {round(100 * rule.countmargin[3])} %), and no input
is faster beyond the spread (the range below 1) with a count that moves
down as far. An effect of more than twice the rounds' spread (the median
half-width of the interquartile ranges, {100 * rule.spread(paths):.1f} % in this run) decides
without the counts: cachegrind models neither the TLB nor the processor's
queue of loads and stores, and chance does not make one that large. The
whole program's page faults are a cost of their own: {round(100 * rule.faultmargin)} % more of them
count as slower, {round(100 * rule.faultmargin)} % fewer as faster. Any other input decides nothing:
its times can differ only by chance, or cannot be told from it. What the
tree keeps is in `src/merge.h` and `src/merge.cpp`; a value there other
than this run's is one this page has not measured.

{verdicts(paths)}
{blocksentence(paths)}

## Against an earlier commit

`bench/results/tunables.txt`, {tm["date"]}, on {tm["machine"]}: the tree of commit {commitof(tm)}
as the default, with {tm.get("defaults", "defaults it does not name")}, and beside it, in the same run and measured the
same way, the build of commit {base[0][:7] if base else "none"}, timed by the tree's sort benchmark; ratios
to the default, so that a ratio above 1 is slower than the tree.

{tables(tunables, ["default"] + base)}
## Reading and writing

`bench/results/cli.txt`, {cli["date"]}, on {cli["machine"]}: per full-width number
(`-2147483648` to `2147483647`, ten digits and a sign half the time), CPU
time, medians of the repetitions.

| | ns per number |
| --- | ---: |
{cliline}

Reading plus writing costs {ratio(cli["ns"]["both_fast"] / cli["ns"]["both_plain"])} of `atoi` plus `printf`.

## Whole process

`bench/results/process.txt`, {proc["date"]}, on {proc["machine"]}.
`bench/process.sh` runs each program on random full-range arguments, all in
turn, with standard output on `/dev/null` and a 64 MiB stack, so that exec
takes the longest argument list it allows. `plain` is the same algorithm written
plainly (`atoi`, `printf("%d ")` per value, an if/else merge, every array
from malloc); `floor` is this program's reading and writing around
`std::sort` in place, the least any comparison sort can cost here; `noop`
takes the arguments and does nothing, which is what exec itself costs;
`hello` is a C program that prints one line. "Above exec" is what a program
costs beyond `noop`, as a ratio to what `floor` costs beyond it.

CPU times and faults are means over the runs, wall times and peaks
medians. This kernel splits a process's time between user and system by
what it was doing at each timer tick, so one run's user time is a count of
a few ticks; the mean over many runs is a fair estimate, a median of such
counts is not.

Three numbers, {count(small["runs"])} runs each:

| | CPU ms | wall ms | peak KiB |
| --- | ---: | ---: | ---: |
{threerows}

{count(largest)} numbers, {count(lb["runs"])} runs each:

| | user ms | sys ms | wall ms | peak KiB | faults | peak ÷ plain | wall above exec ÷ floor's | CPU above exec ÷ floor's |
| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |
{bigrows}

Above exec, `merge` takes {ratio(pf("merge", "wall>exec/floor"))} of the floor's wall time and {ratio(pf("merge", "cpu>exec/floor"))} of its CPU
time, in {ratio(pf("merge", "user-ms") / pf("floor", "user-ms"))} of the floor's user time: it sorts in less user time than
`std::sort` in place, and pays instead in system time, {pf("merge", "sys-ms") - pf("floor", "sys-ms"):.1f} ms more than the
floor's, for the pages of its copies and merged arrays: {count(pf("merge", "faults") - pf("noop", "faults"))} faults to the
floor's {count(pf("floor", "faults") - pf("noop", "faults"))} over what exec alone takes. Up to four times the values are in
memory at once, the value array and the sort's storage, where the floor
sorts one array in place. Its peak memory is {ratio(pf("merge", "peak/plain"))} of the plain version's.
{perftext}"""


if __name__ == "__main__":
    document = page()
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
