#!/usr/bin/env python3
"""Benchmark rows run for real, and their reports checked by scripts/bench --check: a player that does not
start with its driver present fails the run, and only a driver this SDL does not have skips the row; a
pass whose shader does not compile fails the run with the compiler's message.
Usage: bench_start_failure_test.py <program holding SdlPlayRefresh> <program holding BM_HiZAndGtaoFrame1280x720>"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAM = None
DEPTH_PROGRAM = None


def lines_of(stream, *starts):
    return [line for line in stream.splitlines() if line.startswith(starts)]


def run_bench(program, row_name, scratch, environment, drop_prefix="SDL_"):
    """One row of the program run with the environment (less the variables starting with drop_prefix)
    and its report checked; gives the program's run, the row and the check's run."""
    report = os.path.join(scratch, "report.json")
    env = {key: value for key, value in os.environ.items() if not key.startswith(drop_prefix)}
    env.update(environment)
    ran = subprocess.run([program, "--benchmark_filter=^%s$" % row_name, "--benchmark_min_time=0.01",
                          "--benchmark_out=" + report, "--benchmark_out_format=json"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env, timeout=300)
    with open(report, encoding="utf-8") as stream:
        (row,) = json.load(stream)["benchmarks"]
    check = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "bench"), "--check", report],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return ran, row, check


class SdlPlayerStart(unittest.TestCase):
    def run_bench(self, scratch, environment):
        return run_bench(PROGRAM, "SdlPlayRefresh", scratch, environment)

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


class DepthPassStart(unittest.TestCase):
    ROW = "BM_HiZAndGtaoFrame1280x720"

    def test_a_shader_that_does_not_compile_fails_the_run_with_the_compilers_message(self):
        name = os.path.basename(DEPTH_PROGRAM) + "/" + self.ROW
        with tempfile.TemporaryDirectory() as scratch:
            for shader in ("multiscale_gtao.comp", "tavro_hiz_reduce.comp"):
                with self.subTest(shader=shader):
                    program, row, check = run_bench(DEPTH_PROGRAM, self.ROW, scratch,
                                                    {"TAVRO_BENCH_UNCOMPILABLE_SHADER": shader}, "TAVRO_BENCH_")
                    self.assertEqual(check.returncode, 1, check.stderr + program.stderr)
                    said = lines_of(check.stderr, "skipped", "not checked", "past", "failed")
                    self.assertEqual(len(said), 1, check.stderr)
                    self.assertTrue(said[0].startswith("not checked: %s: error: Hi-Z or GTAO did not start: " % name),
                                    said)
                    # The compiler's own message, naming the shader and the line it stopped at.
                    self.assertRegex(said[0], r"%s:\d+: error: '#error' : made not to compile" % shader.replace(".", r"\."))
            # Without a broken shader the row runs and gives its figure.
            program, row, check = run_bench(DEPTH_PROGRAM, self.ROW, scratch, {}, "TAVRO_BENCH_")
            self.assertFalse(row.get("error_occurred", False), row)
            self.assertEqual(lines_of(check.stderr, "skipped", "not checked", "failed"), [], check.stderr)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    DEPTH_PROGRAM = sys.argv.pop(1)
    unittest.main()
