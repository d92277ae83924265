"""Unit tests of the rule in bench/rule.py, on small runs written here in
the form bench/tunables.sh writes them and read back by bench/results.py.

    python3 bench/test_rule.py
"""

import os
import sys
import tempfile
import unittest

# The modules beside this one, imported without leaving a bytecode cache in
# the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import results  # noqa: E402
import rule  # noqa: E402

sizes = [("random", 1024), ("random", 1048576), ("descending", 1048576)]
programs = [1000, 300000]
runs = ["sort/random/1024", "sort/random/1048576", "sort/descending/1048576", "program/1000", "program/300000"]


def variant(time=(1.0, 0.98, 1.02), times=None, counts=None, faults=1.0):
    """One variant: every timed input's (median, q1, q3) as time, but for
    those in times, keyed as rule.timed keys them; its counts' ratios to the
    default's by column (0 instructions, 2 last-level misses, 3
    mispredicts); its whole program's page faults as a ratio."""
    return {"time": time, "times": times or {}, "counts": counts or {}, "faults": faults}


def write(variants, defaults="blockmax=8 stagger=16"):
    """A run of the variants, default first, as a results file; read back."""
    rows = ["date: 2027-01-01 00:00 UTC", "machine: a test", "compiler: none", "defaults: " + defaults,
            "commit: 0123456789abcdef0123456789abcdef01234567", "rounds: 9, in turn", "",
            "sort kernel: ns per value", "variant shape n ns/value ratio q1 q3 text"]
    every = dict(default=variant(time=(1.0, 1.0, 1.0)), **variants)
    for name, v in every.items():
        for shape, n in sizes:
            m, q1, q3 = v["times"].get(("kernel", shape, n), v["time"])
            rows.append("%s %s %d 10.0 %.3f %.3f %.3f 5000" % (name, shape, n, m, q1, q3))
    for n in programs:
        rows += ["", "whole program, n = %d: ratios" % n, "variant wall q1 q3 cpu q1 q3 faults peak"]
        for name, v in every.items():
            wall = v["times"].get(("wall", n), v["time"])
            cpu = v["times"].get(("cpu", n), v["time"])
            rows.append("%s %.3f %.3f %.3f %.3f %.3f %.3f %.0f 2000" % ((name,) + tuple(wall) + tuple(cpu)
                                                                       + (1000 * v["faults"],)))
    rows += ["", "counts under cachegrind: of one sort", "variant run instructions D1-misses LL-misses mispredicts"]
    for name, v in every.items():
        for r in runs:
            c = [round(100000 * v["counts"].get(k, 1.0)) for k in range(4)]
            rows.append("%s %s %d %d %d %d" % ((name, r) + tuple(c)))
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write("\n".join(rows) + "\n")
    try:
        return results.variants(f.name)
    finally:
        os.unlink(f.name)


slower = (1.05, 1.03, 1.07)  # beyond a spread of 0.02, not beyond twice it


class verdict(unittest.TestCase):
    def pays(self, v, **others):
        return rule.verdict(write(dict(v=v, **others)), "v")[2]

    def test_slower_with_a_count_that_moves_pays(self):
        self.assertTrue(self.pays(variant(time=slower, counts={0: 1.02})))

    def test_a_tie_does_not_pay(self):
        # The simpler code wins: nothing beyond the spread either way.
        self.assertFalse(self.pays(variant(counts={0: 1.02})))

    def test_noise_without_a_count_does_not_pay(self):
        self.assertFalse(self.pays(variant(time=slower)))

    def test_the_count_must_move_by_its_margin(self):
        self.assertFalse(self.pays(variant(time=slower, counts={0: 1.009, 2: 1.009, 3: 1.045})))
        self.assertTrue(self.pays(variant(time=slower, counts={0: 1.011})))
        self.assertTrue(self.pays(variant(time=slower, counts={2: 1.011})))
        self.assertTrue(self.pays(variant(time=slower, counts={3: 1.055})))

    def test_an_effect_past_twice_the_spread_needs_no_count(self):
        # A spread of 0.02: its own interquartile range's half-width.
        self.assertTrue(self.pays(variant(time=(1.065, 1.045, 1.085))))
        self.assertFalse(self.pays(variant(time=(1.055, 1.035, 1.075))))

    def test_faster_anywhere_does_not_pay(self):
        faster = {("kernel", "random", 1024): (0.90, 0.88, 0.92)}
        self.assertFalse(self.pays(variant(time=slower, times=faster, counts={0: 1.02})))

    def test_page_faults_are_a_cost_of_their_own(self):
        self.assertTrue(self.pays(variant(faults=1.11)))
        self.assertFalse(self.pays(variant(faults=1.09)))
        self.assertFalse(self.pays(variant(time=slower, counts={0: 1.02}, faults=0.89)))

    def test_the_spread_is_the_runs_own(self):
        # A noisy run: the same slowdown is within its spread.
        noisy = variant(time=(1.0, 0.9, 1.1))
        self.assertTrue(self.pays(variant(time=(1.065, 1.045, 1.085))))
        self.assertFalse(self.pays(variant(time=(1.065, 1.045, 1.085)), w=noisy, x=noisy))


class blocklimit(unittest.TestCase):
    def chosen(self, **variants):
        return rule.blocklimit(write(variants))["chosen"]

    def test_a_tie_goes_to_the_least_value(self):
        self.assertEqual(self.chosen(**{"blockmax=4": variant(), "blockmax=16": variant()}), "blockmax=4")

    def test_the_earlier_name_counts_too(self):
        self.assertEqual(self.chosen(**{"arenamax=4": variant()}), "arenamax=4")

    def test_fewer_faults_decide_among_the_fastest(self):
        self.assertEqual(self.chosen(**{"blockmax=4": variant(faults=1.2), "blockmax=16": variant()}), "default")

    def test_a_value_that_slows_an_input_is_out(self):
        slows = {("kernel", "descending", 1048576): slower}
        self.assertEqual(self.chosen(**{"blockmax=4": variant(times=slows)}), "default")

    def test_the_fastest_beyond_the_spread_wins(self):
        fast = variant(time=(0.9, 0.88, 0.92))
        self.assertEqual(self.chosen(**{"blockmax=4": variant(), "blockmax=64": fast}), "blockmax=64")


if __name__ == "__main__":
    unittest.main()
