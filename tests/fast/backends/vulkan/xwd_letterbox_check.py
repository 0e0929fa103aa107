#!/usr/bin/env python3
"""Checks an xwd screenshot of a letterboxed scanout: black outside columns [x0, x1) and one colour inside.

Usage: xwd_letterbox_check.py FILE X0 X1 R G B SRGB
The colour is the display image's bytes; with SRGB 1 the swap chain encodes them to sRGB itself, so the
expected bytes are that encoding of the values taken as linear.
"""

import struct
import sys


def srgb_encode(byte):
    v = max(byte / 255.0, 0.0)
    e = v * 12.92 if v <= 0.0031308 else 1.055 * v ** (1.0 / 2.4) - 0.055
    return int(round(min(e, 1.0) * 255.0))


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, _, _, _, width, height, _, byte_order = fields[:8]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    if bits_per_pixel != 32:
        raise SystemExit("unsupported xwd pixel size %d" % bits_per_pixel)
    offset = header_size + ncolors * 12
    order = "<" if byte_order == 0 else ">"

    def channel(pixel, mask):
        shift = (mask & -mask).bit_length() - 1
        return (pixel & mask) >> shift

    def pixel(x, y):
        (value,) = struct.unpack_from(order + "I", data, offset + y * bytes_per_line + x * 4)
        return tuple(channel(value, m) for m in masks)

    return width, height, pixel


def main():
    path, x0, x1, r, g, b, srgb = sys.argv[1:8]
    x0, x1 = int(x0), int(x1)
    inside = tuple(int(c, 0) for c in (r, g, b))
    if srgb == "1":
        inside = tuple(srgb_encode(c) for c in inside)
    width, height, pixel = read_xwd(path)
    failures = []
    # Every third column plus both edges of the picture, exactly.
    columns = sorted(set(range(0, width, 3)) | {c for c in (x0 - 1, x0, x1 - 1, x1) if 0 <= c < width})
    for y in range(0, height, 7):
        for x in columns:
            want = inside if x0 <= x < x1 else (0, 0, 0)
            got = pixel(x, y)
            if got != want:
                failures.append((x, y, got, want))
    if failures:
        print("%d of the sampled pixels differ, first %r" % (len(failures), failures[:4]))
        return 1
    print("screenshot %dx%d matches" % (width, height))
    return 0


if __name__ == "__main__":
    sys.exit(main())
