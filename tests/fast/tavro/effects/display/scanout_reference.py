#!/usr/bin/env python3
"""The scanout's orientation, ambient-occlusion composition and sRGB encoding, for its GPU test.

Input JSON: source_width, source_height, texels (RGBA bytes of the guest surface, rows packed),
target_width, target_height, display (rotate upright), flip (honoured only with display),
ambient_occlusion ([visibility, coverage] or null), encode_srgb. The source is read at the nearest
texel. Output JSON: {"texels": [...]}, the expected 8-bit RGBA target.
"""

import json
import sys

import numpy as np


def linear_to_srgb(c):
    c = np.maximum(c, 0.0)
    return np.where(c <= 0.0031308, c * 12.92, 1.055 * np.power(c, 1.0 / 2.4) - 0.055)


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        case = json.load(source)
    sw, sh = case["source_width"], case["source_height"]
    image = np.array(case["texels"], dtype=np.float64).reshape(sh, sw, 4) / 255.0
    tw, th = case["target_width"], case["target_height"]
    u = (np.arange(tw) + 0.5) / tw
    v = (np.arange(th) + 0.5) / th
    uu, vv = np.meshgrid(u, v)
    if case["display"]:
        su, sv = 1.0 - vv, uu
        if case["flip"]:
            sv = 1.0 - sv
    else:
        su, sv = uu, vv
    x = np.clip(np.floor(su * sw).astype(int), 0, sw - 1)
    y = np.clip(np.floor(sv * sh).astype(int), 0, sh - 1)
    color = image[y, x].copy()
    if case["ambient_occlusion"] is not None:
        visibility, coverage = case["ambient_occlusion"]
        color[..., :3] *= 1.0 + (np.clip(visibility, 0, 1) - 1.0) * np.clip(coverage, 0, 1)
    if case["encode_srgb"]:
        color[..., :3] = linear_to_srgb(color[..., :3])
    result = np.clip(np.round(np.clip(color, 0.0, 1.0) * 255.0), 0, 255).astype(np.uint8)
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        json.dump({"texels": result.reshape(-1).tolist()}, out)


if __name__ == "__main__":
    main()
