#!/usr/bin/env python3
"""Reference values of the grass texture source cache's derived products.

Arguments: one "<width>x<height>:<hex texels>" per texture. For each texture prints
  key <decoded-content key, 16 hex digits>
  mask <channel> <value> ...            (channels 0..4: red, green, blue, alpha, luminance)
  grid <48 single-precision values>     (16 cells of R, G, B on 0..255)
  average <3 single-precision values>   (0..1)
"""

import struct
import sys

MASK = (1 << 64) - 1


def fnv1a(data, basis=0xcbf29ce484222325):
    h = basis
    for byte in data:
        h = ((h ^ byte) * 0x100000001b3) & MASK
    return h


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def lround(x):
    # Halves away from zero.
    return int(x + 0.5) if x >= 0 else -int(-x + 0.5)


def mean(texels, threshold):
    weighted = [0.0, 0.0, 0.0]
    plain = [0.0, 0.0, 0.0]
    weight = 0.0
    for t in texels:
        w = t[3] / 255.0
        for c in range(3):
            weighted[c] += w * t[c]
            plain[c] += t[c]
        weight += w
    if weight > threshold:
        return [weighted[c] / weight for c in range(3)]
    return [plain[c] / len(texels) for c in range(3)]


def main():
    for argument in sys.argv[1:]:
        size, hexbytes = argument.split(":")
        width, height = (int(v) for v in size.split("x"))
        data = bytes.fromhex(hexbytes)
        assert len(data) == width * height * 4
        texels = [data[i:i + 4] for i in range(0, len(data), 4)]
        key = fnv1a(data) ^ (width << 32) ^ (height << 48)
        print("key %016x" % key)
        for channel in range(5):
            if channel < 4:
                values = [t[channel] for t in texels]
            else:
                values = [min(255, max(0, lround(0.2126 * t[0] + 0.7152 * t[1] + 0.0722 * t[2]))) for t in texels]
            print("mask %d %s" % (channel, " ".join(str(v) for v in values)))
        cells = []
        for i in range(4):
            y0 = (i * height) >> 2
            y1 = max(((i + 1) * height) >> 2, y0 + 1)
            for j in range(4):
                x0 = (j * width) >> 2
                x1 = max(((j + 1) * width) >> 2, x0 + 1)
                cell = [texels[y * width + x] for y in range(y0, y1) for x in range(x0, x1)]
                cells.extend(f32(v) for v in mean(cell, 0.0))
        print("grid %s" % " ".join("%.9g" % v for v in cells))
        average = mean(texels, 0.000000001)
        print("average %s" % " ".join("%.9g" % f32(v / 255.0) for v in average))


if __name__ == "__main__":
    main()
