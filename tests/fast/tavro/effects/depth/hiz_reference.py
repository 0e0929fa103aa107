"""Linear-distance Hi-Z pyramid in double precision with numpy.

Arguments: input.json output.json. Input: {"width", "height", "raw" (rows packed), "cases": [{"near",
"far", "convention"}]}. Output per case: the levels, each a list of rows packed.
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
    source_height, source_width = level.shape
    out = np.empty((height, width))
    for y in range(height):
        for x in range(width):
            ys = slice(y * source_height // height, (y + 1) * source_height // height)
            xs = slice(x * source_width // width, (x + 1) * source_width // width)
            out[y, x] = np.min(level[ys, xs])
    return out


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
    result.append([list(l.reshape(-1)) for l in levels])
with open(sys.argv[2], "w") as f:
    json.dump(result, f)
