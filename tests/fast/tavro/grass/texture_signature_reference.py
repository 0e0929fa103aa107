#!/usr/bin/env python3
"""Reference grass texture signature, in the single-precision steps of the signature's definition.

Argument: "<width>x<height>:<seed>"; texel byte n of the texture is (n * 53 + seed * 29 + 7) mod 256 for
red, green and blue, (n * 97 + seed) mod 256 for alpha (as the tests make them). Prints
  detail <4096 values>
  percentiles <10 values>
"""

import math
import sys

import numpy as np

f32 = np.float32


def lround(x):
    return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)


def main():
    size, seed = sys.argv[1].split(":")
    width, height = (int(v) for v in size.split("x"))
    seed = int(seed)
    data = bytearray(width * height * 4)
    for n in range(len(data)):
        data[n] = (n * 97 + seed) % 256 if n % 4 == 3 else (n * 53 + seed * 29 + 7) % 256
    lum = [min(255, max(0, lround(0.2126 * data[i] + 0.7152 * data[i + 1] + 0.0722 * data[i + 2])))
           for i in range(0, len(data), 4)]
    grid = np.zeros((64, 64), dtype=np.float32)
    for r in range(64):
        y0 = r * height // 64
        y1 = max((r + 1) * height // 64, y0 + 1)
        for c in range(64):
            x0 = c * width // 64
            x1 = max((c + 1) * width // 64, x0 + 1)
            total = f32(0)
            for y in range(y0, y1):
                for x in range(x0, x1):
                    total = f32(total + f32(lum[y * width + x]))
            grid[r, c] = f32(total / f32((x1 - x0) * (y1 - y0)))
    blurred = grid.copy()
    for _ in range(2):
        horizontal = np.zeros_like(blurred)
        for r in range(64):
            for c in range(64):
                total = f32(0)
                for k in range(-2, 3):
                    total = f32(total + blurred[r, (c + k) % 64])
                horizontal[r, c] = f32(total / f32(5))
        for r in range(64):
            for c in range(64):
                total = f32(0)
                for k in range(-2, 3):
                    total = f32(total + horizontal[(r + k) % 64, c])
                blurred[r, c] = f32(total / f32(5))
    detail = (grid - blurred).astype(np.float32)
    largest = f32(np.max(np.abs(detail)))
    scale = f32(f32(127) / largest) if largest > f32(0.001) else f32(0)
    values = [lround(float(f32(v * scale))) for v in detail.flatten()]
    print("detail %s" % " ".join(str(v) for v in values))
    percentiles = []
    histograms = [[0] * 256 for _ in range(5)]
    for i in range(width * height):
        for ch in range(4):
            histograms[ch][data[i * 4 + ch]] += 1
        histograms[4][lum[i]] += 1
    count = width * height
    for histogram in histograms:
        for threshold in (0.2 * count, 0.8 * count):
            cumulative = 0
            chosen = 255
            for k in range(255):
                cumulative += histogram[k]
                if cumulative >= threshold:
                    chosen = k
                    break
            percentiles.append(chosen)
    print("percentiles %s" % " ".join(str(v) for v in percentiles))


if __name__ == "__main__":
    main()
