"""The targets of bench/targets.json and the check of measured figures against them.

Each target names the rows it is for with a regular expression ("match") and says in words what is
wanted ("target"). A target that also holds a number compares the figure with it:

  "at_most" / "at_least"  the bound (both may be given);
  "unit"                  for a time row, the unit of the bound ("ns", "us", "ms" or "s");
  "time"                  for a time row, "real" (the default) or "cpu";
  "relative_to"           [pattern, replacement]: the figure is compared against the row whose name is
                          this row's with the pattern replaced, instead of on its own;
  "by"                    with relative_to, "difference" (figure less the other's, the default) or
                          "ratio" (figure over the other's).

A target without a number stays text: a figure to read ("reported: ..."), or a bound that depends on the
machine or is not a number ("within noise"). A benchmark that ended with an error is not checked, whatever
its target; one that ended with "skipped: <reason>" (bench/bench_skip.h) cannot run on this machine and is
listed as skipped.
"""

import json
import re

# The start of the message of a benchmark that cannot run on this machine (bench/bench_skip.h).
SKIPPED = "skipped: "

TIME_UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


class Row:
    """One figure of the table: its name, its text and unit as shown, and the numbers behind them
    (a time row has "real" and "cpu" in its time unit, a counter "value"; a failed row none). A benchmark
    that ended with an error has its message in "error"; one skipped for the machine its reason in
    "skipped"."""

    def __init__(self, name, figure, unit, values=None, error=None, skipped=None):
        self.name = name
        self.figure = figure
        self.unit = unit
        self.values = values or {}
        self.error = error
        self.skipped = skipped

    def time_unit(self):
        """The time unit of a time row ("ns", ...); None for a counter."""
        first = self.unit.split(" ")[0]
        return first if self.unit.endswith(" wall") and first in TIME_UNITS else None


class Target:
    def __init__(self, entry):
        self.pattern = re.compile(entry["match"])
        self.text = entry["target"]
        self.at_most = entry.get("at_most")
        self.at_least = entry.get("at_least")
        self.unit = entry.get("unit")
        self.time = entry.get("time", "real")
        self.relative_to = entry.get("relative_to")
        self.by = entry.get("by", "difference")
        if self.unit is not None and self.unit not in TIME_UNITS:
            raise ValueError("target %s: unknown unit %r" % (entry["match"], self.unit))
        if self.time not in ("real", "cpu") or self.by not in ("difference", "ratio"):
            raise ValueError("target %s: unknown time or by" % entry["match"])

    def is_number(self):
        return self.at_most is not None or self.at_least is not None


def load_targets(path):
    """The targets of the file, in its order; a missing file names none."""
    try:
        with open(path, encoding="utf-8") as stream:
            document = json.load(stream)
    except FileNotFoundError:
        return []
    return [Target(entry) for entry in document.get("targets", [])]


def target_of(targets, row_name):
    """The first target whose pattern the row's name matches; None when there is none."""
    for target in targets:
        if target.pattern.search(row_name):
            return target
    return None


def _number(target, row):
    """The row's figure in the target's terms (a time in the bound's unit); None when it has none."""
    if "value" in row.values:
        return row.values["value"]
    value = row.values.get(target.time)
    if value is None:
        return None
    unit = row.time_unit()
    if target.unit is not None and unit is not None:
        # A relative time compares in nanoseconds unless the bound gives a unit.
        value = value * TIME_UNITS[unit] / TIME_UNITS[target.unit]
    elif target.relative_to is not None and unit is not None:
        value = value * TIME_UNITS[unit]
    return value


def compared_figure(target, row, rows_by_name):
    """(the number compared with the bound, None) or (None, why there is none)."""
    value = _number(target, row)
    if value is None:
        return None, "no figure"
    if target.relative_to is None:
        return value, None
    pattern, replacement = target.relative_to
    other_name = re.sub(pattern, replacement, row.name)
    other = rows_by_name.get(other_name)
    other_value = _number(target, other) if other is not None else None
    if other_value is None:
        return None, "no figure of " + other_name
    if target.by == "ratio":
        if other_value == 0:
            return None, "a zero figure of " + other_name
        return value / other_value, None
    return value - other_value, None


def verdict(target, row, rows_by_name):
    """"met", "past: <figure> against <bound>", "not checked: <why>", "skipped: <reason>", or "" for a text
    target."""
    if row.skipped is not None:
        return "skipped: " + row.skipped
    if row.error is not None:
        return "not checked: error: " + row.error
    if target is None or not target.is_number():
        return ""
    value, missing = compared_figure(target, row, rows_by_name)
    if value is None:
        return "not checked: " + missing
    unit = (" " + target.unit) if target.unit else ""
    if target.at_most is not None and value > target.at_most:
        return "past: %.4g%s, at most %g%s" % (value, unit, target.at_most, unit)
    if target.at_least is not None and value < target.at_least:
        return "past: %.4g%s, at least %g%s" % (value, unit, target.at_least, unit)
    return "met"


def check(targets, rows):
    """[(row, target, verdict)] for every row, in the rows' order."""
    rows_by_name = {row.name: row for row in rows}
    checked = []
    for row in rows:
        target = target_of(targets, row.name)
        checked.append((row, target, verdict(target, row, rows_by_name)))
    return checked
