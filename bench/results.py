"""Reads the raw results that the benchmarks write to bench/results/.

Each reader takes the folder and returns plain data: dicts and lists of
numbers, with the date, the machine and the compiler that head each file.
Nothing here judges the figures (bench/rule.py) or writes prose about them
(bench/report.py).
"""

import os
import re


def lines(folder, name):
    with open(os.path.join(folder, name)) as f:
        return f.read().splitlines()


def heading(rows):
    """The date, the machine and the compiler that head every result."""
    fields = dict(r.split(": ", 1) for r in rows[:3])
    return {"date": fields["date"], "machine": fields["machine"], "compiler": fields["compiler"]}


def sort(folder):
    """sort.txt, the sort benchmark's closing table, keyed by (shape, n), and
    from sort.log the coefficients of variation of its repetitions' CPU time."""
    rows = lines(folder, "sort.txt")
    cols = rows[3].split()
    table = {}
    for row in rows[4:]:
        cells = row.split()
        if len(cells) == len(cols):
            table[(cells[0], int(cells[1]))] = dict(zip(cols, cells))
    cvs = [float(cells[3]) for cells in (row.split() for row in lines(folder, "sort.log"))
           if cells and cells[0].endswith("_cv") and len(cells) > 3]
    return dict(heading(rows), table=table, cvs=cvs)


def faults(folder):
    """faults.txt: each (shape, n) with the page faults of mergesort and of
    std::stable_sort, each alone in a process."""
    rows = lines(folder, "faults.txt")
    counts = {}
    for row in rows[3:]:
        cells = row.split()
        if len(cells) == 4 and cells[1].isdigit():
            counts[(cells[0], int(cells[1]))] = (float(cells[2]), float(cells[3]))
    return dict(heading(rows), counts=counts)


def cli(folder):
    """cli.txt: ns per number of each reading and writing benchmark."""
    rows = lines(folder, "cli.txt")
    ns = {}
    for row in rows:
        m = re.match(r"bench/(\w+)_median\s.*ns/number=([0-9.]+)ns", row)
        if m:
            ns[m.group(1)] = float(m.group(2))
    return dict(heading(rows), ns=ns)


def process(folder):
    """process.txt: blocks headed "n = N, R runs each: ...", keyed by (n,
    "perf") for perf's samples and (n, "tick") for the rest, each with its
    runs, its columns and a row of figures for each command."""
    rows = lines(folder, "process.txt")
    blocks = {}
    current = None
    for row in rows[3:]:
        m = re.match(r"n = (\d+), (\d+) runs each: (.*)", row)
        if m:
            current = (int(m.group(1)), "perf" if "perf" in m.group(3) else "tick")
            blocks[current] = {"runs": int(m.group(2)), "rows": {}, "cols": None}
        elif current and row.startswith("command"):
            blocks[current]["cols"] = row.split()[1:]
        elif current and row.strip():
            fields = row.split()
            blocks[current]["rows"][fields[0]] = [float(x) for x in fields[1:]]
    return dict(heading(rows), blocks=blocks)


def figure(proc, n, name, col, kind="tick"):
    """One figure of process(): command name's col at n numbers."""
    b = proc["blocks"][(n, kind)]
    return b["rows"][name][b["cols"].index(col)]


def isnumber(x):
    try:
        float(x)
        return True
    except ValueError:
        return False


def variants(path):
    """A run of bench/tunables.sh: its heading fields (meta), the timed sort
    kernel by (variant, shape, n) as ns per value, ratio, q1, q3 and text
    bytes; the timed whole program by (variant, n) as wall ratio, q1, q3, CPU
    ratio, q1, q3, faults and peak KiB; the counts by (variant, run) as
    instructions, D1 misses, LL misses and mispredicts; and the variants in
    the order they appear."""
    with open(path) as f:
        rows = f.read().splitlines()
    d = {"meta": dict(r.split(": ", 1) for r in rows
                      if re.match(r"^(date|machine|compiler|defaults|commit|rounds): ", r)),
         "kernel": {}, "prog": {}, "counts": {}, "variants": []}
    mode = None
    for row in rows:
        f = row.split()
        if row.startswith("sort kernel:"):
            mode = "kernel"
            continue
        m = re.match(r"whole program, n = (\d+)", row)
        if m:
            mode = int(m.group(1))
            continue
        if row.startswith("counts under cachegrind"):
            mode = "counts"
            continue
        if not f or f[0] == "variant" or mode is None:
            continue
        if mode == "kernel" and len(f) == 8 and isnumber(f[3]):
            d["kernel"][(f[0], f[1], int(f[2]))] = [float(x) for x in f[3:7]] + [int(f[7])]
        elif isinstance(mode, int) and len(f) == 9 and isnumber(f[1]):
            d["prog"][(f[0], mode)] = [float(x) for x in f[1:]]
        elif mode == "counts" and len(f) == 6 and isnumber(f[2]):
            d["counts"][(f[0], f[1])] = [int(x) for x in f[2:]]
        else:
            continue
        if f[0] not in d["variants"]:
            d["variants"].append(f[0])
    d["sizes"] = sorted({(s, n) for (_, s, n) in d["kernel"]}, key=lambda x: (x[0] != "random", x[0], x[1]))
    d["progsizes"] = sorted({n for (_, n) in d["prog"]})
    d["runs"] = sorted({r for (_, r) in d["counts"]},
                       key=lambda r: (r.startswith("program"), r.split("/")[1] if r.startswith("sort") else "",
                                      int(r.split("/")[-1])))
    return d


def isbaseline(name):
    """Whether a variant of a tunables.sh run is an earlier commit's build."""
    return re.match(r"^[0-9a-f]{7,40}$", name) is not None
