#!/usr/bin/env python3
"""The guest display transfer's box filter in 8-bit integers, for the transfer shader's GPU test.

Input JSON: source_width, source_height, texels (RGBA bytes, rows packed), destination_width,
destination_height, x_step, y_step. Output JSON: {"texels": [...]} with the destination's RGBA bytes.
"""

import json
import sys

import numpy as np


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        case = json.load(source)
    width, height = case["source_width"], case["source_height"]
    image = np.array(case["texels"], dtype=np.uint32).reshape(height, width, 4)
    x_step, y_step = case["x_step"], case["y_step"]
    xs = np.arange(case["destination_width"]) * x_step
    ys = np.arange(case["destination_height"]) * y_step

    def texels(rows, columns):
        # Loads clamp to the source, like the shader's.
        return image[np.minimum(rows, height - 1)][:, np.minimum(columns, width - 1)]

    def row(rows):
        value = texels(rows, xs)
        if x_step == 2:
            value = (value + texels(rows, xs + 1)) // 2
        return value

    result = row(ys)
    if y_step == 2:
        result = (result + row(ys + 1)) // 2
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        json.dump({"texels": result.astype(np.uint8).reshape(-1).tolist()}, out)


if __name__ == "__main__":
    main()
