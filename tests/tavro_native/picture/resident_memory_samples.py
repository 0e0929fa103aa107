#!/usr/bin/env python3
"""Runs a command and samples the resident memory of its descendants of one program name while it runs,
every fifth of a second. A peak alone mixes the start's short-lived compile memory, whose height swings
with the machine's load, with any growth over frames; samples over the run show the growth on its own.
In the checked build the sanitizer's allocator hands its free pages back to the system every five
seconds and the software GPU's per-frame binning blocks take them again, so the samples dip by tens of
MiB and climb back in that rhythm: compare the highest samples of spans of the run, not single ones.

Usage: resident_memory_samples.py [--ceiling-kb K] NAME COMMAND...
Writes "RESIDENT_SAMPLES_KB k k ..." to standard error (samples where the program was not yet running
are left out) and exits with the command's status. With --ceiling-kb, a sample above K KiB ends the
command (a program whose memory runs away would otherwise take the machine's) and says
"RESIDENT_CEILING_KB K" first. The command's standard error passes through, and
"RESIDENT_STEP_SAMPLES n n ..." gives, for each line of it that reports a settings schedule step, how many
samples were taken before it, so that a run's samples can be told apart by the stretch between steps.
"""

import os
import signal
import subprocess
import sys
import threading
import time

STEP_LINE = "CORVANE_GRAPHICS_SETTINGS_SCHEDULE "


def children_by_parent():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        # The name field may hold spaces and parentheses: the parent id follows its last ")".
        parent = int(text[text.rfind(")") + 2:].split()[1])
        children.setdefault(parent, []).append(int(entry))
    return children


def descendants(root):
    """The process and every process below it, parents first."""
    children = children_by_parent()
    found, pending = [], [root]
    while pending:
        pid = pending.pop(0)
        found.append(pid)
        pending += children.get(pid, [])
    return found


def resident_kilobytes(root, name):
    total = 0
    for pid in descendants(root):
        try:
            with open(f"/proc/{pid}/status") as status:
                fields = dict(line.split(":", 1) for line in status.read().splitlines() if ":" in line)
        except OSError:
            continue
        if fields.get("Name", "").strip() == name and "VmRSS" in fields:
            total += int(fields["VmRSS"].split()[0])
    return total


def main():
    arguments = sys.argv[1:]
    ceiling = None
    if len(arguments) >= 2 and arguments[0] == "--ceiling-kb":
        ceiling = int(arguments[1])
        arguments = arguments[2:]
    if len(arguments) < 2:
        sys.stderr.write(__doc__)
        return 2
    name, command = arguments[0], arguments[1:]
    process = subprocess.Popen(command, stderr=subprocess.PIPE)
    samples, steps = [], []

    def pass_errors_through():
        for line in process.stderr:
            sys.stderr.buffer.write(line)
            sys.stderr.buffer.flush()
            if line.startswith(STEP_LINE.encode()):
                steps.append(len(samples))

    reader = threading.Thread(target=pass_errors_through)
    reader.start()
    while process.poll() is None:
        kilobytes = resident_kilobytes(process.pid, name)
        if kilobytes:
            samples.append(kilobytes)
        if ceiling is not None and kilobytes > ceiling:
            sys.stderr.write("RESIDENT_CEILING_KB %d\n" % ceiling)
            sys.stderr.flush()
            for pid in descendants(process.pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            break
        time.sleep(0.2)
    process.wait()
    reader.join()
    sys.stderr.write("RESIDENT_SAMPLES_KB " + " ".join(map(str, samples)) + "\n")
    sys.stderr.write("RESIDENT_STEP_SAMPLES " + " ".join(map(str, steps)) + "\n")
    return process.returncode


if __name__ == "__main__":
    sys.exit(main())
