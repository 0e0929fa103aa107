#!/usr/bin/env python3
"""Executor against qemu-arm on the same compiled ARM loops (whole process, wall time).

For each loop it runs the qemu-arm program and the executor program alternately, checks that both
print the same checksum, and reports the median wall-time ratio executor/qemu, and the executor's
blocks and guest instructions per second (instructions from one extra counting run).

Usage: python3 bench/executor_vs_qemu/compare_with_qemu.py [--build-dir build/release] [--runs 5]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

ROUNDS = {"crc32": 1200, "dot": 24000, "sort": 1200}


def run(command):
    start = time.perf_counter()
    done = subprocess.run(command, check=True, capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    fields = dict(line.split(" ", 1) for line in done.stdout.splitlines() if " " in line)
    return elapsed, fields


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default="build/release")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--kernel", action="append", choices=sorted(ROUNDS), help="default: every loop")
    args = parser.parse_args()
    folder = os.path.join(args.build_dir, "bench", "executor_vs_qemu")
    executor = os.path.join(folder, "executor_vs_qemu_run")
    qemu = ["qemu-arm", "-cpu", "arm1176", os.path.join(folder, "executor_vs_qemu_qemu.elf")]
    failed = False
    print("%-6s %8s %10s %10s %7s %14s %14s" % ("loop", "rounds", "qemu s", "executor s", "ratio",
                                                 "blocks/s", "instr/s"))
    for kernel in args.kernel or sorted(ROUNDS):
        rounds = str(ROUNDS[kernel])
        _, counted = run([executor, kernel, rounds, "--count"])
        qemu_times, executor_times, loop_times = [], [], []
        checksums = {counted["checksum"]}
        for _ in range(args.runs):
            elapsed, fields = run(qemu + [kernel, rounds])
            qemu_times.append(elapsed)
            checksums.add(fields["checksum"])
            elapsed, fields = run([executor, kernel, rounds])
            executor_times.append(elapsed)
            loop_times.append(float(fields["seconds"]))
            checksums.add(fields["checksum"])
        if len(checksums) != 1:
            print("%-6s checksums differ: %s" % (kernel, sorted(checksums)))
            failed = True
            continue
        qemu_s, executor_s = statistics.median(qemu_times), statistics.median(executor_times)
        loop_s = statistics.median(loop_times)
        print("%-6s %8s %10.3f %10.3f %6.2fx %14.3g %14.3g" % (
            kernel, rounds, qemu_s, executor_s, executor_s / qemu_s, int(counted["blocks"]) / loop_s,
            int(counted["instructions"]) / loop_s))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
