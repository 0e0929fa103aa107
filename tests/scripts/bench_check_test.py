#!/usr/bin/env python3
"""scripts/bench --check against bench/targets.json on saved reports of the memory benchmarks, past and
within their targets, on reports whose figures a target cannot judge, and on the table a run of
scripts/bench wrote (the run's programs are stand-ins that hand over a saved report); and the comparison
of scripts/bench_targets.py on small tables of rows."""

import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import bench_targets  # noqa: E402
from bench_targets import Row, Target  # noqa: E402

FIXTURES = os.path.join(ROOT, "tests", "fixtures", "bench")
WINDOW = "picture_window_memory_bench/PictureWindowRebuildsMemory/kind:%d/iterations:1/manual_time [growth_mib]"
SETTINGS = "picture_settings_memory_bench/PictureSettingsRoundsMemory/kind:%d/iterations:1/manual_time [growth_mib]"
MATERIAL = ("picture_material_memory_bench/PictureMaterialFloorMemory/kind:%d/iterations:1/manual_time "
            "[growth_mib_per_1000_frames]")


PACING = "gfx_sdl2_frame_pacing_bench/BM_PacedSwapIntervals/%d/iterations:1/real_time [mean_error_percent]"


def bench(*arguments):
    command = [sys.executable, os.path.join(ROOT, "scripts", "bench")] + list(arguments)
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def check_saved(*reports):
    return bench("--check", *[os.path.join(FIXTURES, report) for report in reports])


def fixture(name):
    with open(os.path.join(FIXTURES, name), encoding="utf-8") as stream:
        return json.load(stream)


def window_report(change):
    """The window report within its targets, changed by change(benchmarks)."""
    document = fixture("picture_window_memory_within.json")
    change(document["benchmarks"])
    return document


def failed_run(benchmarks):
    # What the benchmark reports when the picture run it measures fails.
    entry = benchmarks[1]
    for key in [key for key in entry if key.endswith("_mib") or key in ("changes", "rounds")]:
        del entry[key]
    entry.update({"error_occurred": True, "error_message": "the run ended with exit code 1"})


def without_kind_0(benchmarks):
    benchmarks[1]["growth_mib"] = 50.0
    del benchmarks[0]


def pacing_report(*errors):
    """A frame pacing report with the mean error of each rate, 30 then 60 Hz."""
    entries = []
    for rate, error in zip((30, 60), errors):
        period = 1000.0 / rate
        entries.append({"name": "BM_PacedSwapIntervals/%d/iterations:1/real_time" % rate, "run_type": "iteration",
                        "iterations": 1, "real_time": 120 * period, "cpu_time": 12.0, "time_unit": "ms",
                        "mean_interval_ms": period * (1 + error / 100), "mean_error_percent": error})
    return {"context": {"executable": "./gfx_sdl2_frame_pacing_bench"}, "benchmarks": entries}


def lines_of(stream, *starts):
    return [line for line in stream.splitlines() if line.startswith(starts)]


class ScratchFolder(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.addCleanup(self.scratch.cleanup)

    def path(self, *parts):
        return os.path.join(self.scratch.name, *parts)

    def write_report(self, name, document):
        path = self.path(name)
        with open(path, "w", encoding="utf-8") as stream:
            json.dump(document, stream)
        return path


class SavedReports(ScratchFolder):
    def test_a_figure_past_its_target_is_named_and_fails_the_check(self):
        # The reports past their targets are real runs of a build that left the freed pages on the heap or
        # read the pack material's block as a uniform block (see the fixtures' README).
        cases = [
            # (reports, exit status, lines on standard error, check cell of a row)
            (["picture_window_memory_within.json"], 0, [], (WINDOW % 1, "met")),
            (["picture_settings_memory_within.json"], 0, [], (SETTINGS % 2, "met")),
            (["picture_window_memory_past.json"], 1,
             ["past its target: %s: past: 54.39, at most 4" % (WINDOW % 1)], (WINDOW % 1, "past: 54.39, at most 4")),
            (["picture_settings_memory_past.json", "picture_window_memory_within.json"], 1,
             ["past its target: %s: past: 46.5, at most 4" % (SETTINGS % 2)], (WINDOW % 1, "met")),
            (["picture_material_memory_within.json"], 0, [], (MATERIAL % 0, "met")),
            # Ended at the sampler's ceiling, its growth taken over the stretches it finished.
            (["picture_material_memory_past.json"], 1,
             ["past its target: %s: past: 779.5, at most 2" % (MATERIAL % 0)], (MATERIAL % 0, "past: 779.5, at most 2")),
        ]
        for reports, status, lines, (row, cell) in cases:
            with self.subTest(reports=reports):
                done = check_saved(*reports)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual([line for line in done.stderr.splitlines() if line.startswith("past")], lines)
                self.assertIn("| %s | " % row, done.stdout)
                self.assertTrue(any(line.startswith("| %s | " % row) and line.endswith("| %s |" % cell)
                                    for line in done.stdout.splitlines()), done.stdout)


    def test_a_figure_a_target_cannot_judge_fails_the_check_and_is_named(self):
        cases = [
            # (report, lines on standard error starting "not checked" or "past")
            (window_report(failed_run),
             ["not checked: picture_window_memory_bench/PictureWindowRebuildsMemory/kind:1/iterations:1/manual_time: "
              "error: the run ended with exit code 1"]),
            (window_report(without_kind_0), ["not checked: %s: no figure of %s" % (WINDOW % 1, WINDOW % 0)]),
            # The pacing is off by as much faster as slower.
            (pacing_report(-10.0, 0.5), ["past its target: %s: past: -10, at least -2" % (PACING % 30)]),
            (pacing_report(1.5, 10.0), ["past its target: %s: past: 10, at most 2" % (PACING % 60)]),
        ]
        for document, lines in cases:
            with self.subTest(lines=lines):
                done = bench("--check", self.write_report("report.json", document))
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(lines_of(done.stderr, "not checked", "past"), lines)
        done = bench("--check", self.write_report("report.json", pacing_report(-1.5, 1.9)))
        self.assertEqual((done.returncode, done.stderr), (0, ""))

    def test_what_is_no_report_is_named_without_a_check(self):
        with open(self.path("notes.txt"), "w", encoding="utf-8") as stream:
            stream.write("figures: 3 ms\n")
        with open(self.path("old.md"), "w", encoding="utf-8") as stream:
            stream.write("# Benchmark figures\n\n| benchmark | figure | unit | target | check |\n")
        cases = [
            (self.path("absent.json"), "scripts/bench: cannot read %s: " % self.path("absent.json")),
            (self.path("notes.txt"), "scripts/bench: %s is neither a table scripts/bench wrote nor a JSON report "
                                     "of a benchmark program" % self.path("notes.txt")),
            (self.path("old.md"), "scripts/bench: %s: a table without the figures behind it" % self.path("old.md")),
        ]
        for path, message in cases:
            with self.subTest(path=path):
                done = bench("--check", path)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertTrue(done.stderr.startswith(message), done.stderr)
                self.assertNotIn("Traceback", done.stderr)


class WrittenTable(ScratchFolder):
    """scripts/bench --output TABLE over a build folder whose one program hands over a saved report, then
    scripts/bench --check TABLE: the check says what the run said."""

    def run_over(self, program, document, status=0):
        folder = self.path("build", "bench")
        os.makedirs(folder, exist_ok=True)
        report = self.write_report("saved.json", document)
        path = os.path.join(folder, program)
        with open(path, "w", encoding="utf-8") as stream:
            stream.write("#!%s\nimport shutil, sys\n" % sys.executable)
            stream.write("for argument in sys.argv[1:]:\n")
            stream.write("    if argument.startswith('--benchmark_out='):\n")
            stream.write("        shutil.copy(%r, argument.split('=', 1)[1])\n" % report)
            stream.write("print('ended', file=sys.stderr)\nsys.exit(%d)\n" % status)
        os.chmod(path, 0o755)
        table = self.path("figures.md")
        # A filter leaves out the comparison with qemu, which is not built here.
        return bench("--build-dir", self.path("build"), "--filter", ".", "--output", table), table

    def test_the_check_of_a_written_table_gives_the_run_s_verdicts(self):
        window = "picture_window_memory_bench"
        cases = [
            # (program, report, its exit status, exit status of the run and the check, lines on standard error)
            (window, fixture("picture_window_memory_within.json"), 0, 0, []),
            (window, fixture("picture_window_memory_past.json"), 0, 1,
             ["past its target: %s: past: 54.39, at most 4" % (WINDOW % 1)]),
            (window, window_report(failed_run), 0, 1,
             ["not checked: picture_window_memory_bench/PictureWindowRebuildsMemory/kind:1/iterations:1/manual_time: "
              "error: the run ended with exit code 1"]),
            ("gfx_sdl2_frame_pacing_bench", pacing_report(-10.0, 0.5), 0, 1,
             ["past its target: %s: past: -10, at least -2" % (PACING % 30)]),
            (window, fixture("picture_window_memory_within.json"), 1, 1, ["failed: %s" % window]),
        ]
        for program, document, program_status, status, lines in cases:
            with self.subTest(program=program, lines=lines, program_status=program_status):
                run, table = self.run_over(program, document, program_status)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertEqual(lines_of(run.stderr, "not checked", "past", "failed"), lines)
                check = bench("--check", table)
                self.assertEqual(check.returncode, status, check.stderr)
                self.assertEqual(lines_of(check.stderr, "not checked", "past", "failed"), lines)
                self.assertEqual(check.stdout, run.stdout)
                # A table written by the check holds the same figures.
                again = bench("--check", table, "--output", self.path("again.md"))
                self.assertEqual(again.stdout, run.stdout)
                self.assertEqual(bench("--check", self.path("again.md")).stdout, run.stdout)

    def test_a_benchmark_this_machine_cannot_run_is_skipped_with_its_reason_and_a_failure_still_fails(self):
        audio = "audio_output_bench/SdlPlayRefresh"
        def audio_report(message):
            # What the audio benchmark reports where this SDL lacks the driver asked for, beside a row
            # that ran.
            return {"context": {"executable": "./audio_output_bench"}, "benchmarks": [
                {"name": "MatrixDecode160", "run_type": "iteration", "iterations": 100, "real_time": 2.0,
                 "cpu_time": 2.0, "time_unit": "us"},
                {"name": "SdlPlayRefresh", "run_type": "iteration", "iterations": 0, "real_time": 0,
                 "cpu_time": 0, "time_unit": "us", "error_occurred": True, "error_message": message}]}
        cases = [
            # (the row's message, exit status of the run and the check, lines on standard error, its check cell)
            ('skipped: SDL has no audio driver "dummy"', 0, ['skipped: %s: SDL has no audio driver "dummy"' % audio],
             'skipped: SDL has no audio driver "dummy"'),
            ("the audio device stopped", 1, ["not checked: %s: error: the audio device stopped" % audio],
             "not checked: error: the audio device stopped"),
        ]
        for message, status, lines, cell in cases:
            with self.subTest(message=message):
                run, table = self.run_over("audio_output_bench", audio_report(message))
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertEqual(lines_of(run.stderr, "skipped", "not checked", "past", "failed"), lines)
                self.assertTrue(any(line.startswith("| %s | " % audio) and line.endswith("| %s |" % cell)
                                    for line in run.stdout.splitlines()), run.stdout)
                check = bench("--check", table)
                self.assertEqual((check.returncode, check.stdout), (status, run.stdout), check.stderr)
                self.assertEqual(lines_of(check.stderr, "skipped", "not checked", "past", "failed"), lines)

    def test_the_figures_kept_are_those_of_the_run_not_their_shown_text(self):
        # CPU time and a figure that shows rounded to its bound are not in the table's text.
        document = {"context": {"executable": "./gfx_opengl_pica_draw_bench"}, "benchmarks": [
            {"name": "BM_SubmitPicaDraw/geometry_cache:1", "run_type": "iteration", "iterations": 10,
             "real_time": 20.0, "cpu_time": 50.00004, "time_unit": "us"}]}
        run, table = self.run_over("gfx_opengl_pica_draw_bench", document)
        self.assertEqual(run.returncode, 1, run.stderr)
        check = bench("--check", table)
        self.assertEqual(check.returncode, 1, check.stderr)
        self.assertEqual(lines_of(check.stderr, "past"),
                         ["past its target: gfx_opengl_pica_draw_bench/BM_SubmitPicaDraw/geometry_cache:1: "
                          "past: 50 us, at most 50 us"])


def time_row(name, unit, real, cpu=None):
    return Row(name, "%g" % real, unit + " wall", {"real": real, "cpu": real if cpu is None else cpu})


class Comparison(unittest.TestCase):
    def test_each_kind_of_target(self):
        rows = [
            time_row("p/BM_Fast", "us", 0.006, cpu=0.004),
            time_row("p/BM_Whole/entries:10", "ms", 2.0),
            time_row("p/BM_Part/entries:10", "us", 300.0),
            time_row("p/BM_Zero/entries:10", "us", 0.0),
            Row("p/BM_Part/entries:10 [allocations]", "1", "", {"value": 1.0}),
            Row("p/BM_Speedup [speedup]", "120", "", {"value": 120.0}),
            Row("p/BM_Failed", "error: no device", "", error="no device"),
            Row("p/BM_Pacing [error_percent]", "-3", "", {"value": -3.0}),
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
            ({"at_most": 1, "unit": "ms"}, "p/BM_Failed", "not checked: error: no device"),
            ({}, "p/BM_Failed", "not checked: error: no device"),
            ({"at_most": 2, "at_least": -2}, "p/BM_Pacing [error_percent]", "past: -3, at least -2"),
            ({"at_most": 2, "at_least": -4}, "p/BM_Pacing [error_percent]", "met"),
            ({"at_most": 1, "relative_to": ["BM_Part", "BM_Zero"], "by": "ratio"}, "p/BM_Part/entries:10",
             "not checked: a zero figure of p/BM_Zero/entries:10"),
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
        for name in (WINDOW % 1, SETTINGS % 2, MATERIAL % 0):
            target = bench_targets.target_of(targets, name)
            self.assertIsNotNone(target, name)
            self.assertTrue(target.is_number(), name)


if __name__ == "__main__":
    unittest.main()
