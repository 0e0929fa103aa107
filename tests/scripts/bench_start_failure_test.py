#!/usr/bin/env python3
"""The audio output benchmark run for real, and its report checked by scripts/bench --check: a player
that does not start with its driver present fails the run, and only a driver this SDL does not have
skips the row. Usage: bench_start_failure_test.py <benchmark program holding SdlPlayRefresh>"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAM = None


def lines_of(stream, *starts):
    return [line for line in stream.splitlines() if line.startswith(starts)]


class SdlPlayerStart(unittest.TestCase):
    def run_bench(self, scratch, environment):
        report = os.path.join(scratch, "report.json")
        env = {key: value for key, value in os.environ.items() if not key.startswith("SDL_")}
        env.update(environment)
        program = subprocess.run([PROGRAM, "--benchmark_filter=^SdlPlayRefresh$", "--benchmark_min_time=0.01",
                                  "--benchmark_out=" + report, "--benchmark_out_format=json"],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env, timeout=120)
        with open(report, encoding="utf-8") as stream:
            (row,) = json.load(stream)["benchmarks"]
        check = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "bench"), "--check", report],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        return program, row, check

    def test_only_a_missing_driver_skips_and_a_player_that_does_not_start_fails_the_run(self):
        with tempfile.TemporaryDirectory() as scratch:
            unwritable = os.path.join(scratch, "no folder", "audio.raw")
            cases = [
                # (environment, exit status of the check, its line on standard error, or None for a figure)
                ({}, 0, None),
                ({"SDL_AUDIODRIVER": "no_such_driver"}, 0, 'skipped: %s: SDL has no audio driver "no_such_driver"'),
                # The disk driver is there, but cannot open the file it writes: the player fails to start.
                ({"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": unwritable}, 1,
                 "not checked: %s: error: the SDL player did not start: "),
            ]
            for environment, status, line in cases:
                with self.subTest(environment=environment):
                    program, row, check = self.run_bench(scratch, environment)
                    name = os.path.basename(PROGRAM) + "/SdlPlayRefresh"
                    self.assertEqual(check.returncode, status, check.stderr + program.stderr)
                    said = lines_of(check.stderr, "skipped", "not checked", "past", "failed")
                    if line is None:
                        self.assertFalse(row.get("error_occurred", False), row)
                        self.assertEqual(said, [])
                    else:
                        self.assertEqual(len(said), 1, check.stderr)
                        self.assertTrue(said[0].startswith(line % name), said)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
