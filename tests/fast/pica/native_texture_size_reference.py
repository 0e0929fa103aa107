#!/usr/bin/env python3
"""Encoded PICA level sizes: one line per "format,width,height" argument, "none" when undefined."""
import sys

BITS = [32, 24, 16, 16, 16, 16, 16, 8, 8, 8, 4, 4, 4, 8]


def tiles(side):
    side = max(side, 8)
    return -(-side // 8) * 8


for argument in sys.argv[1:]:
    fmt, width, height = (int(v) for v in argument.split(","))
    if fmt >= len(BITS) or width == 0 or height == 0:
        print("none")
    else:
        size = tiles(width) * tiles(height) * BITS[fmt] // 8
        print(size if size < 2**64 else "none")
