#!/usr/bin/env python3
"""Gather kernel scenes: a 17 x 12 buffer with a 13 x 9 viewport at (2, 1), perspective depth with near 0.1
and far 100, the centre pixel (6, 4) on the view axis.

Rows: scene x y depth class r g b, one per buffer texel. Texels outside the viewport are class 4 (neither
geometry nor sky) with a NaN depth and a huge radiance, so that a kernel reading them shows.

0: a fronto-parallel plane at distance 5, white.
1: a floor one unit below the eye under a red back wall at distance 6, the viewport's outer ring sky,
   and a one-pixel grey pillar standing on the floor in front of the wall.
"""

import math

BW, BH, VX, VY, VW, VH = 17, 12, 2, 1, 13, 9
NEAR, FAR = 0.1, 100.0
T, ASPECT = 0.5, 13.0 / 9.0
PILLAR = (3, 6)


def encode_depth(z):
    return FAR * (1.0 - NEAR / z) / (FAR - NEAR)


def ray(x, y):
    u, v = (x + 0.5) / VW, (y + 0.5) / VH
    return (2 * T * ASPECT * u - T * ASPECT, -2 * T * v + T, -1.0)


def outside(x, y):
    return [x, y, float("nan"), 4, 1.0e30, 1.0e30, 1.0e30]


def plane():
    rows = []
    for by in range(BH):
        for bx in range(BW):
            x, y = bx - VX, by - VY
            if not (0 <= x < VW and 0 <= y < VH):
                rows.append([0] + outside(bx, by))
                continue
            rows.append([0, bx, by, encode_depth(5.0), 1, 1.0, 1.0, 1.0])
    return rows


def floor_and_wall():
    rows = []
    for by in range(BH):
        for bx in range(BW):
            x, y = bx - VX, by - VY
            if not (0 <= x < VW and 0 <= y < VH):
                rows.append([1] + outside(bx, by))
                continue
            if x in (0, VW - 1) or y in (0, VH - 1):
                rows.append([1, bx, by, 1.0, 3, 0.0, 0.0, 0.0])
                continue
            r = ray(x, y)
            z, colour = 6.0, (1.0, 0.0, 0.0)
            if r[1] < 0.0 and -1.0 / r[1] < 6.0:
                z, colour = -1.0 / r[1], (0.0, 0.0, 0.2)
            if (x, y) == PILLAR:
                z, colour = 3.0, (0.5, 0.5, 0.5)
            rows.append([1, bx, by, encode_depth(z), 1] + list(colour))
    return rows


if __name__ == "__main__":
    for row in plane() + floor_and_wall():
        print(" ".join(repr(v) if isinstance(v, float) else str(v) for v in row))
