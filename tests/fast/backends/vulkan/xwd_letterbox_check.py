#!/usr/bin/env python3
"""Checks an xwd screenshot of a letterboxed scanout: black outside columns [x0, x1), the picture inside.

Usage: xwd_letterbox_check.py FILE X0 X1 R G B SRGB
       xwd_letterbox_check.py FILE X0 X1 --quadrants TL TR BL BR FLIP SRGB
The first form expects one colour inside: the display image's bytes. The second models the display
scanout of a picture whose four quadrants (0xRRGGBB, as the display image stores them: top left, top
right, bottom left, bottom right) lie a quarter turn in it: the pixel at (u, v) of the viewport
[X0, X1) x [0, height) shows the image at (1 - v, u), with the image's rows reversed when FLIP is 1.
Pixels next to a quadrant edge, where filtering mixes two colours, are not compared. With SRGB 1 the
swap chain encodes the bytes to sRGB itself, so the expected bytes are that encoding of the values taken
as linear.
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


def quadrant_model(colours, x0, x1, height, flip):
    """The colour at each pixel inside the viewport, or None next to a quadrant edge."""
    margin = 0.02

    def model(x, y):
        u = (x + 0.5 - x0) / (x1 - x0)
        v = (y + 0.5) / height
        s, t = 1.0 - v, u
        if flip:
            t = 1.0 - t
        if abs(s - 0.5) < margin or abs(t - 0.5) < margin:
            return None
        return colours[(2 if t >= 0.5 else 0) + (1 if s >= 0.5 else 0)]

    return model


def main():
    path, x0, x1 = sys.argv[1:4]
    x0, x1 = int(x0), int(x1)
    srgb = sys.argv[-1] == "1"
    encode = (lambda c: tuple(srgb_encode(v) for v in c)) if srgb else (lambda c: c)
    width, height, pixel = read_xwd(path)
    if sys.argv[4] == "--quadrants":
        colours = []
        for text in sys.argv[5:9]:
            value = int(text, 0)
            colours.append(encode(((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)))
        inside = quadrant_model(colours, x0, x1, height, sys.argv[9] == "1")
    else:
        colour = encode(tuple(int(c, 0) for c in sys.argv[4:7]))
        inside = lambda x, y: colour
    failures = []
    # Every third column plus both edges of the picture, exactly.
    columns = sorted(set(range(0, width, 3)) | {c for c in (x0 - 1, x0, x1 - 1, x1) if 0 <= c < width})
    for y in range(0, height, 7):
        for x in columns:
            want = inside(x, y) if x0 <= x < x1 else (0, 0, 0)
            if want is None:
                continue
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
