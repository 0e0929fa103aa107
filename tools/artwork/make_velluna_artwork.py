#!/usr/bin/env python3
"""Draws the program's artwork (a moon over the sea at night) as an RGBA PNG.

Usage: make_velluna_artwork.py OUTPUT [SIZE]
The picture is made from code only, so the same script gives the same bytes on every machine.
"""
import math
import os
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def smooth(edge0, edge1, x):
    t = min(max((x - edge0) / (edge1 - edge0), 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def pixel(x, y):
    # Sky: deep blue at the top to violet at the horizon.
    horizon = 0.66
    colour = mix((0.03, 0.05, 0.16), (0.30, 0.16, 0.42), smooth(0.0, horizon, y))
    # Stars from a fixed hash of the cell.
    cell_x, cell_y = int(x * 48), int(y * 48)
    seed = (cell_x * 73856093) ^ (cell_y * 19349663)
    if y < horizon - 0.05 and seed % 37 == 0:
        sx = (cell_x + ((seed >> 8) % 100) / 100.0) / 48.0
        sy = (cell_y + ((seed >> 16) % 100) / 100.0) / 48.0
        d = math.hypot(x - sx, y - sy)
        colour = mix(colour, (1.0, 0.97, 0.88), smooth(0.006, 0.0, d))
    # Moon: a disc with a crescent cut out and a soft glow.
    mx, my, radius = 0.62, 0.34, 0.16
    d = math.hypot(x - mx, y - my)
    colour = mix(colour, (0.55, 0.50, 0.75), 0.35 * smooth(radius * 2.2, radius, d))
    disc = smooth(radius + 0.004, radius - 0.004, d)
    cut = smooth(radius + 0.004, radius - 0.004, math.hypot(x - mx + 0.07, y - my + 0.03))
    colour = mix(colour, (0.98, 0.94, 0.80), disc * (1.0 - cut))
    # Sea below the horizon with a moonlit path.
    if y > horizon:
        depth = (y - horizon) / (1.0 - horizon)
        sea = mix((0.10, 0.08, 0.26), (0.02, 0.03, 0.10), depth)
        wave = 0.5 + 0.5 * math.sin(x * 60.0 + math.sin(y * 90.0) * 2.0 + y * 40.0)
        path = smooth(0.10 + depth * 0.12, 0.0, abs(x - mx)) * wave
        colour = mix(sea, (0.95, 0.88, 0.70), 0.65 * path)
    # Round picture: transparent outside a circle with a soft rim.
    alpha = smooth(0.5, 0.49, math.hypot(x - 0.5, y - 0.5))
    return tuple(int(round(min(max(c, 0.0), 1.0) * 255)) for c in colour) + (int(round(alpha * 255)),)


def main():
    output = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    rows = bytearray()
    for j in range(size):
        rows.append(0)
        for i in range(size):
            rows.extend(pixel((i + 0.5) / size, (j + 0.5) / size))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(output + ".tmp", "wb") as handle:
        handle.write(png)
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main()
