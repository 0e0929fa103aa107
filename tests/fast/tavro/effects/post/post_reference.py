#!/usr/bin/env python3
"""Independent models of the guide resample and the global-illumination bounce of the scene composite.

Arguments: input.json output.json.
Input {"guides": {...}} -> {"depth": [...], "motion": [[4 floats], ...], "reactive": [...]}, row order.
Input {"bounce": {...}} -> {"colors": [[3 floats], ...]}, row order.
"""
import json
import math
import sys

import numpy as np


def span(pixel, extent, source):
    if extent == 0 or source == 0:
        return 0, 0
    first = min(pixel * source // extent, source - 1)
    last = max(-(-(pixel + 1) * source // extent), first + 1) - 1
    return first, min(last, first + 3, source - 1)


def guides(case):
    width, height = case["extent"]
    sw, sh = case["source_extent"]
    depth = np.array(case["depth"], dtype=np.float32).reshape(sh, sw)
    motion = np.array(case["motion"], dtype=np.float32).reshape(sh, sw, 4)
    reactive = np.array(case["reactive"], dtype=np.float32).reshape(sh, sw)
    correction = np.array(case["correction"], dtype=np.float32)
    out_depth, out_motion, out_reactive = [], [], []
    for y in range(height):
        y0, y1 = span(y, height, sh)
        for x in range(width):
            x0, x1 = span(x, width, sw)
            block = depth[y0:y1 + 1, x0:x1 + 1]
            # argmin returns the first smallest in row order.
            index = np.unravel_index(int(np.argmin(block)), block.shape)
            m = motion[y0 + index[0], x0 + index[1]].copy()
            if m[2] < 0.5:
                m[0:2] += correction
            out_depth.append(float(block[index]))
            out_motion.append([float(v) for v in m])
            out_reactive.append(float(reactive[y0:y1 + 1, x0:x1 + 1].max()))
    return {"depth": out_depth, "motion": out_motion, "reactive": out_reactive}


def to_linear(c):
    c = np.maximum(c, 0.0)
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def to_srgb(c):
    c = np.maximum(c, 0.0)
    return np.where(c <= 0.0031308, c * 12.92, 1.055 * c ** 0.41666666 - 0.055)


def bounce(case):
    colors = []
    for texel in case["texels"]:
        bits = np.array(texel["guide_bits"][0:3], dtype=np.int64)
        coverage = min(max(texel["guide_bits"][3] / 65535.0, 0.0), 1.0)
        albedo = (bits >> 8) / 255.0
        irradiance = np.maximum(np.array(texel["irradiance"], dtype=np.float64), 0.0)
        visibility = min(max(texel["ao"], 0.0), 1.0) if case["ambient_occlusion"] else 1.0
        ao_factor = 1.0
        if case["ambient_occlusion"]:
            ao_factor = 1.0 + (visibility - 1.0) * min(max(texel["ao_coverage"], 0.0), 1.0)
        light = coverage * visibility * case["intensity"] * to_linear(albedo) * irradiance
        color = np.array(texel["color"], dtype=np.float64) * ao_factor
        if case["input_linear"]:
            color = color + light
        else:
            color = to_srgb(to_linear(color) + light)
        colors.append([float(v) for v in color])
    return {"colors": colors}


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        document = json.load(f)
    if "guides" in document:
        result = guides(document["guides"])
    else:
        result = bounce(document["bounce"])
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        json.dump(result, f)


if __name__ == "__main__":
    main()
