#!/usr/bin/env python3
"""Double-precision model of the native UI overlay.

Arguments: input.json output.json.
{"cases": [{"display": [w, h], "output": [w, h], "ui": [...], "scene": [...], "upscaled": [...], "linear": bool,
            "taps_x": [[first, fraction], ...], "taps_y": [...]}]}
(texels RGBA in row order; the taps are the program's own per output column and row)
-> {"cases": [[r, g, b, a, ...], ...]}: each output pixel keeps the upscaled colour unless display texels
of its bilinear footprint differ between ui and scene in r, g or b; those are blended in by their footprint
weights.
"""
import json
import sys


def srgb_to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def overlay(case):
    dw, dh = case["display"]
    ow, oh = case["output"]
    ui, scene, up = case["ui"], case["scene"], case["upscaled"]
    out = []
    for y in range(oh):
        fy, ty = case["taps_y"][y]
        for x in range(ow):
            fx, tx = case["taps_x"][x]
            i = 4 * (y * ow + x)
            colour = up[i:i + 4]
            total = [0.0, 0.0, 0.0]
            coverage = 0.0
            for j in (0, 1):
                for k in (0, 1):
                    dx = min(max(fx + k, 0), dw - 1)
                    dy = min(max(fy + j, 0), dh - 1)
                    t = 4 * (dy * dw + dx)
                    if ui[t:t + 3] == scene[t:t + 3]:
                        continue
                    w = (1.0 - tx if k == 0 else tx) * (1.0 - ty if j == 0 else ty)
                    for c in range(3):
                        v = ui[t + c]
                        total[c] += (srgb_to_linear(v) if case["linear"] else v) * w
                    coverage += w
            if coverage > 0.0:
                for c in range(3):
                    colour[c] = colour[c] + (total[c] / coverage - colour[c]) * coverage
            out.extend(colour)
    return out


def main():
    with open(sys.argv[1]) as f:
        doc = json.load(f)
    with open(sys.argv[2], "w") as f:
        json.dump({"cases": [overlay(c) for c in doc["cases"]]}, f)


if __name__ == "__main__":
    main()
