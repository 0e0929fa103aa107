#!/usr/bin/env python3
"""Counts what the SMAA pass changed in an image with one hard vertical step.

Arguments: input.json output.json.
{"width", "height", "input": [r, g, b, a, ...], "output": [...], "step": [column of the first bright texel per row]}
-> {"changed": pixels whose colour differs, "outside": changed pixels not beside the step,
    "beside": pixels beside the step (the column before and the column of the step, per row)}.
"""
import json
import sys


def main():
    with open(sys.argv[1]) as f:
        doc = json.load(f)
    width, height = doc["width"], doc["height"]
    before, after, step = doc["input"], doc["output"], doc["step"]
    changed = outside = 0
    beside = set()
    for y in range(height):
        for x in (step[y] - 1, step[y]):
            if 0 <= x < width:
                beside.add((x, y))
    for y in range(height):
        for x in range(width):
            i = 4 * (y * width + x)
            if any(abs(before[i + c] - after[i + c]) > 1e-3 for c in range(4)):
                changed += 1
                if (x, y) not in beside:
                    outside += 1
    with open(sys.argv[2], "w") as f:
        json.dump({"changed": changed, "outside": outside, "beside": len(beside)}, f)


if __name__ == "__main__":
    main()
