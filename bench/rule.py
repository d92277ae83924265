"""The rule that decides, from a run of bench/tunables.sh, which special
paths pay and which block limit to keep.

A run (bench/results.py, variants()) sets each variant beside the default
build of the same run: timed ratios, round by round, as a median with
quartiles, and counts under cachegrind, which do not move from run to run.
The rule trusts a timed difference only where the whole interquartile range
lies on one side of 1 and a count of the same input moves the same way, or
where the difference is too large for chance; bench/test_rule.py holds it
to that on small runs made up for the purpose.
"""

import statistics

from results import isbaseline

# How far a count must move to back a time, by its column in the counts:
# instructions and last-level misses 1 %; mispredictions 5 %, since
# cachegrind's predictor is indexed by where the code lies, and builds that
# run the same sort on the same data differ by up to 3 % in it (random 2^10
# without the stagger, which a sort of 2^10 values never lays out: 1 434
# against 1 476).
countmargin = {0: 0.01, 2: 0.01, 3: 0.05}

# How far the whole program's page faults must move to count as a cost of
# their own: 10 %. At 300 000 numbers a whole huge page, 511 faults, about a
# fifth of the program's, fits in the storage in some rounds and not in
# others, by where the heap puts it, and the median over the rounds hides
# most of that, not all.
faultmargin = 0.10


def timed(d, v):
    """Each timed input of variant v: its median ratio to the default and
    the quartiles, keyed ("kernel", shape, n), ("wall", n) or ("cpu", n)."""
    out = {("kernel", s, n): d["kernel"][(v, s, n)][1:4] for (s, n) in d["sizes"]}
    for n in d["progsizes"]:
        r = d["prog"][(v, n)]
        out[("wall", n)] = r[0:3]
        out[("cpu", n)] = r[3:6]
    return out


def counted(d, v):
    """Each count of variant v as a ratio to the default's, keyed (run, column)."""
    return {(run, k): d["counts"][(v, run)][k] / d["counts"][("default", run)][k]
            for run in d["runs"] for k in range(4) if d["counts"][("default", run)][k] > 0}


def spread(d):
    """The rounds' spread: the median half-width of the interquartile ranges
    of every variant's ratios, the default's and the baselines' aside."""
    return statistics.median((q3 - q1) / 2 for v in d["variants"] if v != "default" and not isbaseline(v)
                             for (_, q1, q3) in timed(d, v).values())


def runof(key):
    """The counted run that stands for a timed input."""
    return "sort/%s/%d" % (key[1], key[2]) if key[0] == "kernel" else "program/%d" % key[1]


def faultratio(d, v, n):
    return d["prog"][(v, n)][6] / d["prog"][("default", n)][6]


def verdict(d, v):
    """What variant v shows of the path it takes out: (slower, faster, pays).
    slower holds the inputs on which it is slower beyond the spread (the
    whole interquartile range above 1) where a count of the same input moves
    up by its margin, faster those on which it is faster beyond the spread
    with a count that moves down. An effect of more than twice the spread
    counts without the counts: cachegrind models neither the TLB nor the
    processor's queue of loads and stores, and chance does not make one that
    large. The whole program's page faults are a cost of their own, by
    faultmargin, as ("faults", n). The path pays where slower has some and
    faster none; on a tie the simpler code, without the path, wins."""
    c = counted(d, v)
    large = 2 * spread(d)

    def moves(key, up):
        return any(c.get((runof(key), k), 1.0) >= 1 + m if up else c.get((runof(key), k), 1.0) <= 1 - m
                   for k, m in countmargin.items())

    t = timed(d, v)
    slower = [key for key, (_, q1, _) in t.items() if q1 > 1 and (moves(key, True) or q1 > 1 + large)]
    faster = [key for key, (_, _, q3) in t.items() if q3 < 1 and (moves(key, False) or q3 < 1 - large)]
    slower += [("faults", n) for n in d["progsizes"] if faultratio(d, v, n) >= 1 + faultmargin]
    faster += [("faults", n) for n in d["progsizes"] if faultratio(d, v, n) <= 1 - faultmargin]
    return slower, faster, bool(slower) and not faster


def blocklimit(d, prefixes=("blockmax=", "arenamax=")):
    """The block limit the run chooses among the default and the variants
    named PREFIX=VALUE (arenamax was the limit's earlier name). A value is
    within the spread of the best when the geometric mean of its median
    ratios over every timed input is, and it slows no input beyond the
    spread against the default. Of those, the count decides that does not
    flake: the fewest page faults of the whole program, within faultmargin,
    at each size in turn; and then the least value, which holds the least
    memory. Returns the values, each one's mean, the best, those within its
    spread, those with the fewest faults, and the one chosen."""
    default = [f for f in d["meta"]["defaults"].split() if f.startswith(prefixes)]
    value = {"default": int(default[0].split("=")[1])}
    for v in d["variants"]:
        if v.startswith(prefixes):
            value[v] = int(v.split("=")[1])
    names = list(value)
    mean = {v: statistics.geometric_mean([m for (m, _, _) in timed(d, v).values()]) if v != "default" else 1.0
            for v in names}
    halfwidth = spread(d)
    best = min(names, key=lambda v: mean[v])
    within = [v for v in names if mean[v] <= mean[best] * (1 + halfwidth)
              and (v == "default" or not any(q1 > 1 for (_, q1, _) in timed(d, v).values()))]

    def faults(v):
        return [d["prog"][(v, n)][6] for n in d["progsizes"]]

    fewest = list(within)
    for i in range(len(d["progsizes"])):
        least = min(faults(v)[i] for v in fewest)
        fewest = [v for v in fewest if faults(v)[i] <= least * (1 + faultmargin)]
    chosen = min(fewest, key=lambda v: value[v])
    return {"value": value, "mean": mean, "best": best, "within": within, "fewest": fewest, "chosen": chosen,
            "faults": faults(chosen)}
