#!/usr/bin/env python3
"""Counts the page faults of one sort run alone, in a process of its own.

bench/sortonce draws the sort benchmark's first input of a shape and size
and sorts it once, with mergesort or with std::stable_sort; the faults of a
run that only draws the input come off. A sort in a benchmark suite meets
the heap as the benchmarks before it left it, where a run of the program
meets a fresh one, as these do. Each count is the median of five such
pairs of runs: where the kernel has huge pages to give, how many it gives
varies.

    bench/faults.py BUILD_DIR     prints "shape n mergesort stable_sort" rows
"""

import os
import statistics
import sys


def faults(sortonce, shape, n, sort):
    """The minor faults of one run of sortonce, which must succeed."""
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.execv(sortonce, [sortonce, shape, str(n), str(sort)])
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("faults.py: sortonce %s %d %d failed" % (shape, n, sort))
    return usage.ru_minflt


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: bench/faults.py BUILD_DIR")
    sortonce = os.path.join(sys.argv[1], "bench", "sortonce")
    runs = [("random", 1 << k) for k in range(8, 25)]
    runs += [(s, 1 << 20) for s in ("ascending", "descending", "organpipe", "fewdistinct", "allequal")]
    print("faults of one sort, alone in a process, less those of drawing its input")
    print("%-12s %9s %10s %12s" % ("shape", "n", "mergesort", "stable_sort"))
    def alone(shape, n, sort):
        return statistics.median(faults(sortonce, shape, n, sort) - faults(sortonce, shape, n, 0)
                                 for _ in range(5))
    for shape, n in runs:
        print("%-12s %9d %10d %12d" % (shape, n, alone(shape, n, 1), alone(shape, n, 2)))
        sys.stdout.flush()


main()
