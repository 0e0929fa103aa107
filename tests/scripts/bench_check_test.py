#!/usr/bin/env python3
"""scripts/bench --check against bench/targets.json on saved reports of the memory benchmarks, past and
within their targets, and the comparison of scripts/bench_targets.py on small tables of rows."""

import os
import subprocess
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import bench_targets  # noqa: E402
from bench_targets import Row, Target  # noqa: E402

FIXTURES = os.path.join(ROOT, "tests", "fixtures", "bench")
WINDOW = "picture_window_memory_bench/PictureWindowRebuildsMemory/kind:%d/iterations:1/manual_time [growth_mib]"
SETTINGS = "picture_settings_memory_bench/PictureSettingsRoundsMemory/kind:%d/iterations:1/manual_time [growth_mib]"


def check_saved(*reports):
    command = [sys.executable, os.path.join(ROOT, "scripts", "bench"), "--check"]
    command += [os.path.join(FIXTURES, report) for report in reports]
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


class SavedReports(unittest.TestCase):
    def test_a_figure_past_its_target_is_named_and_fails_the_check(self):
        # The window report past its target is what a build gave whose swap-chain rebuild kept the heap
        # pages of the freed images (kinds 0 and 1 of its run).
        cases = [
            # (reports, exit status, lines on standard error, check cell of a row)
            (["picture_window_memory_within.json"], 0, [], (WINDOW % 1, "met")),
            (["picture_window_memory_past.json"], 1,
             ["past its target: %s: past: 51.14, at most 4" % (WINDOW % 1)], (WINDOW % 1, "past: 51.14, at most 4")),
            (["picture_settings_memory_past.json", "picture_window_memory_within.json"], 1,
             ["past its target: %s: past: 6.219, at most 4" % (SETTINGS % 2)], (WINDOW % 1, "met")),
        ]
        for reports, status, lines, (row, cell) in cases:
            with self.subTest(reports=reports):
                done = check_saved(*reports)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual([line for line in done.stderr.splitlines() if line.startswith("past")], lines)
                self.assertIn("| %s | " % row, done.stdout)
                self.assertTrue(any(line.startswith("| %s | " % row) and line.endswith("| %s |" % cell)
                                    for line in done.stdout.splitlines()), done.stdout)


def time_row(name, unit, real, cpu=None):
    return Row(name, "%g" % real, unit + " wall", {"real": real, "cpu": real if cpu is None else cpu})


class Comparison(unittest.TestCase):
    def test_each_kind_of_target(self):
        rows = [
            time_row("p/BM_Fast", "us", 0.006, cpu=0.004),
            time_row("p/BM_Whole/entries:10", "ms", 2.0),
            time_row("p/BM_Part/entries:10", "us", 300.0),
            Row("p/BM_Part/entries:10 [allocations]", "1", "", {"value": 1.0}),
            Row("p/BM_Speedup [speedup]", "120", "", {"value": 120.0}),
            Row("p/BM_Failed", "error: no device", ""),
        ]
        cases = [
            ({"at_most": 5, "unit": "ns"}, "p/BM_Fast", "past: 6 ns, at most 5 ns"),
            ({"at_most": 5, "unit": "ns", "time": "cpu"}, "p/BM_Fast", "met"),
            ({"at_most": 0.2, "relative_to": ["BM_Part", "BM_Whole"], "by": "ratio"}, "p/BM_Part/entries:10", "met"),
            ({"at_most": 0.1, "relative_to": ["BM_Part", "BM_Whole"], "by": "ratio"}, "p/BM_Part/entries:10",
             "past: 0.15, at most 0.1"),
            ({"at_most": 1, "relative_to": ["BM_Part", "BM_Other"], "by": "ratio"}, "p/BM_Part/entries:10",
             "not checked: no figure of p/BM_Other/entries:10"),
            ({"at_most": 0}, "p/BM_Part/entries:10 [allocations]", "past: 1, at most 0"),
            ({"at_least": 100}, "p/BM_Speedup [speedup]", "met"),
            ({"at_least": 200}, "p/BM_Speedup [speedup]", "past: 120, at least 200"),
            ({"at_most": 1, "unit": "ms"}, "p/BM_Failed", "not checked: no figure"),
            ({}, "p/BM_Fast", ""),
        ]
        for bound, name, expected in cases:
            with self.subTest(bound=bound, row=name):
                target = Target(dict({"match": "^" + name.replace("[", "\\[").replace("]", "\\]") + "$",
                                      "target": "words"}, **bound))
                checked = {row.name: verdict for row, _, verdict in bench_targets.check([target], rows)}
                self.assertEqual(checked[name], expected)

    def test_every_target_of_the_file_reads(self):
        targets = bench_targets.load_targets(os.path.join(ROOT, "bench", "targets.json"))
        self.assertTrue(targets)
        for name in (WINDOW % 1, SETTINGS % 2):
            target = bench_targets.target_of(targets, name)
            self.assertIsNotNone(target, name)
            self.assertTrue(target.is_number(), name)


if __name__ == "__main__":
    unittest.main()
