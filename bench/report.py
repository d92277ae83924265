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


def sortline(shape, label, n):
    r = table[(shape, n)]
    return "| %s, %s | %s | %s | %s | %s | %s | %s | %s | %s / %s |" % (
        label, power(n), r["mergesort"], r["stable_sort"], r["sort"], ratio(float(r["merge/stable"])),
        ratio(float(r["merge/sort"])),
        count(float(r["merged"])), count(float(r["mallocs"])), count(float(r["faults/merge"])),
        count(float(r["faults/stable"])))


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


# The tunables: bench/results/tunables.txt.
tunrows = lines("tunables.txt")
tundate, tunmachine, _ = heading(tunrows)
tun = {}
tunproc = {}
tunproccols = None
inproc = False
for row in tunrows[5:]:
    fields = row.split()
    if row.startswith("whole process"):
        inproc = True
        tunprochead = row
    elif inproc and fields and fields[0] == "command":
        tunproccols = fields[1:]
    elif inproc and fields:
        tunproc[fields[0]] = dict(zip(tunproccols, (float(x) for x in fields[1:])))
    elif fields:
        tun[(fields[0], fields[1], int(fields[2]))] = (float(fields[3]), int(fields[5]))
variants = []
for (v, _, _) in tun:
    if v not in variants:
        variants.append(v)
tunsizes = sorted({(s, n) for (_, s, n) in tun}, key=lambda x: (x[0] != "random", x[1]))


def vs(v, shape, n):
    return tun[(v, shape, n)][0] / tun[("default", shape, n)][0]


def geo(v):
    """The geometric mean of a variant's ratios to the default over all sizes."""
    return statistics.geometric_mean([vs(v, s, n) for (s, n) in tunsizes])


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
w("\"mallocs\" how often a sort calls malloc, its own block included (the")
w("arrays of up to `arenamax` values live in that block, each larger one is")
w("a malloc of its own); \"faults\" the page faults of one")
w("`mergesort`, against `std::stable_sort`'s.")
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
stablefaults = f("random", last, "faults/stable")
w("The page faults show where glibc maps large blocks afresh and hands them")
w("back when freed: at %s a sort faults %s pages in%s."
  % (power(last), count(f("random", last, "faults/merge")),
     ", %.0f times `std::stable_sort`'s" % (f("random", last, "faults/merge") / stablefaults) if stablefaults > 0
     else ", where `std::stable_sort`'s one buffer, kept from the sort before, faults none"))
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
w("## Tunables")
w("")
w("`bench/results/tunables.txt`, %s, on %s: the release build of the tree" % (tundate, tunmachine))
w("with one tunable changed at a time, each variant timed in turn, round")
w("after round, by the sort benchmark; the medians over the rounds, as a")
w("ratio to the build as it is (the first column, in ns per value), and the")
w("program's code in bytes, which must be loaded before `main` runs, even")
w("under a tight limit on the address space.")
w("")
head = "| variant | " + " | ".join("%s, %s" % (s, power(n)) for (s, n) in tunsizes) + " | code |"
w(head)
w("|" + " --- |" + " ---: |" * (len(tunsizes) + 1))
for v in variants:
    cells = []
    for (s, n) in tunsizes:
        cells.append("%.1f ns" % tun[(v, s, n)][0] if v == "default" else ratio(vs(v, s, n)))
    w("| %s | %s | %s |" % (v, " | ".join(cells), count(tun[(v, tunsizes[0][0], tunsizes[0][1])][1])))
w("")


def best(prefix):
    """Of the variants of one tunable and the default, the fastest over all
    sizes (by the geometric mean of the ratios) and its mean ratio."""
    pool = [v for v in variants if v.startswith(prefix + "=")] + ["default"]
    fastest = min(pool, key=geo)
    return fastest, geo(fastest)


blockkib = 8 * 4096 * 4 // 1024
tuncv = statistics.median(float(r.split()[4].rstrip("%")) for r in tunrows[6:] if r.split()[4:5]
                         and r.split()[4].endswith("%"))
if tunproc:
    m = re.match(r"whole process, n = (\d+), (\d+) runs each", tunprochead)
    w("The whole program of each variant on %s random numbers, %s runs each in turn: the"
      % (count(int(m.group(1))), m.group(2)))
    w("work above exec as a ratio to the floor's (as under \"Whole process\" below),")
    w("its page faults, and its peak memory as a ratio to the plain version's.")
    w("")
    w("| variant | wall above exec | CPU above exec | faults | peak |")
    w("| --- | ---: | ---: | ---: | ---: |")
    for v in variants:
        r = tunproc[v]
        w("| %s | %s | %s | %s | %s |" % (v, ratio(r["wall>exec/floor"]), ratio(r["cpu>exec/floor"]), count(r["faults"]),
                                          ratio(r["peak/plain"])))
    w("")
for name, default, why in [
        ("arenamax", "4096", "the block holds about eight times `arenamax` values, %d KiB at the default, and"
         " grows with it" % blockkib),
        ("copyloopmax", "4", "the code column gives what each costs in bytes"),
        ("stagger", "64 bytes", "it costs a few KiB of the block"),
        ("populatemin", "128 KiB", "the whole program's work above exec is in the table above"),
]:
    fastest, g = best(name)
    others = [v for v in variants if v.startswith(name + "=")]
    w("- `%s` (%s): against %s, the geometric means of the ratios are %s."
      % (name, default, ", ".join("`%s`" % v.split("=")[1] for v in others),
         ", ".join(ratio(geo(v)) for v in others)))
    if fastest == "default":
        w("  None of them is faster than the default; %s." % why)
    elif 100 * (1 - g) < tuncv:
        w("  `%s` measured %s of the default's time, a gain within the rounds' median"
          % (fastest.split("=")[1], ratio(g)))
        w("  spread of %.1f %%; %s." % (tuncv, why))
    else:
        w("  `%s` measured %s of the default's time, beyond the rounds' median spread"
          % (fastest.split("=")[1], ratio(g)))
        w("  of %.1f %%; %s." % (tuncv, why))
if "nofixedbodies" in variants:
    w("- The bodies compiled for four and five values: without them the sort")
    w("  takes %s of its time (the geometric mean), and the code is %s bytes"
      % (ratio(geo("nofixedbodies")),
         count(tun[("default", tunsizes[0][0], tunsizes[0][1])][1]
               - tun[("nofixedbodies", tunsizes[0][0], tunsizes[0][1])][1])))
    w("  larger with them.")
w("")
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
