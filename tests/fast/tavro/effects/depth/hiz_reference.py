"""Linear-distance Hi-Z pyramid in double precision with numpy.

Arguments: input.json output.json. Input: {"width", "height", "raw" (rows packed), "cases": [{"near",
"far", "convention"}]}. Optional "from_level": the levels before it are left out of the output (empty lists), which keeps
large pyramids small. Output per case: the levels, each a list of rows packed.
"""
import json
import sys

import numpy as np


def linear(d, n, f, convention):
    d = np.clip(d, 0.0, 1.0)
    if convention == 0:
        return n * f / np.maximum(f - d * (f - n), 1.17549435e-38)
    if convention == 1:
        return n * f / np.maximum(n + d * (f - n), 1.17549435e-38)
    if convention == 2:
        return n + d * (f - n)
    return f - d * (f - n)


def reduce(level, width, height):
    # The footprints [i * S // D, (i + 1) * S // D) tile each axis, so each is one reduceat segment.
    source_height, source_width = level.shape
    rows = np.minimum.reduceat(level, np.arange(height) * source_height // height, axis=0)
    return np.minimum.reduceat(rows, np.arange(width) * source_width // width, axis=1)


with open(sys.argv[1]) as f:
    data = json.load(f)
raw = np.array(data["raw"], dtype=np.float64).reshape(data["height"], data["width"])
result = []
for case in data["cases"]:
    level = linear(raw, case["near"], case["far"], case["convention"])
    levels = [level]
    while level.shape != (1, 1):
        height, width = level.shape
        level = reduce(level, max(width // 2, 1), max(height // 2, 1))
        levels.append(level)
    first = data.get("from_level", 0)
    result.append([list(l.reshape(-1)) if i >= first else [] for i, l in enumerate(levels)])
with open(sys.argv[2], "w") as f:
    json.dump(result, f)
