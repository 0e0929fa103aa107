#!/usr/bin/env python3
"""Writes guest framebuffer fixtures and the linear pictures expected from them, from a model of the
guest layout of its own: 8x8 tiles in row order, Morton order inside a tile (x bits at 0, 2, 4; y
bits at 1, 3, 5), guest row 0 the bottom row of the picture.

usage: make_framebuffer_codec_fixtures.py <folder>

For each colour format f (0 RGBA8 .. 4 RGBA4), at 16x8: color_<f>.guest (random guest bytes) and
color_<f>.rgba (the RGBA8 picture, rows top to bottom); counting_<f>.guest and counting_<f>.rgba at
8x8, whose guest bytes count up from 0. For each depth format f (0 D16, 2 D24, 3 D24S8), at 16x8:
depth_<f>.guest, depth_<f>.depth (little-endian f32 per pixel) and, for D24S8, depth_<f>.stencil."""

import os
import random
import struct
import sys

WIDTH, HEIGHT = 16, 8
COLOR_BYTES = {0: 4, 1: 3, 2: 2, 3: 2, 4: 2}
DEPTH_BYTES = {0: 2, 2: 3, 3: 4}


def guest_offset(x, y, width, bpp):
    """Byte offset of guest pixel (x, guest row y)."""
    tile = (width // 8) * (y // 8) + x // 8
    m = 0
    for bit in range(3):
        m |= ((x >> bit) & 1) << (2 * bit)
        m |= ((y >> bit) & 1) << (2 * bit + 1)
    return (64 * tile + m) * bpp


def widen(value, bits):
    """The field's bits repeated from the top until eight bits are filled."""
    return value * (1 << (8 - bits)) + value // (1 << (2 * bits - 8))


def decode_color(pixel, fmt):
    if fmt == 0:
        return pixel[3], pixel[2], pixel[1], pixel[0]
    if fmt == 1:
        return pixel[2], pixel[1], pixel[0], 255
    v = pixel[0] | pixel[1] << 8
    if fmt == 2:
        return widen(v >> 11, 5), widen((v >> 5) & 63, 6), widen(v & 31, 5), 255
    if fmt == 3:
        return widen(v >> 11, 5), widen((v >> 6) & 31, 5), widen((v >> 1) & 31, 5), 255 if v & 1 else 0
    return tuple(((v >> shift) & 15) * 17 for shift in (12, 8, 4, 0))


def linear_color(guest, width, height, fmt):
    bpp = COLOR_BYTES[fmt]
    out = bytearray(width * height * 4)
    for y in range(height):
        for x in range(width):
            at = guest_offset(x, y, width, bpp)
            row = height - 1 - y
            out[(row * width + x) * 4:(row * width + x) * 4 + 4] = bytes(decode_color(guest[at:at + bpp], fmt))
    return bytes(out)


def linear_depth(guest, width, height, fmt):
    bpp = DEPTH_BYTES[fmt]
    scale = 65535.0 if fmt == 0 else 16777215.0
    depth = [0.0] * (width * height)
    stencil = bytearray(width * height)
    for y in range(height):
        for x in range(width):
            at = guest_offset(x, y, width, bpp)
            raw = guest[at] | guest[at + 1] << 8 | (guest[at + 2] << 16 if bpp > 2 else 0)
            index = (height - 1 - y) * width + x
            depth[index] = raw / scale
            if bpp == 4:
                stencil[index] = guest[at + 3]
    return struct.pack("<%df" % len(depth), *depth), bytes(stencil)


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as handle:
        handle.write(data)


def main():
    folder = sys.argv[1]
    generator = random.Random(0x84C0DEC)
    for fmt, bpp in COLOR_BYTES.items():
        guest = bytes(generator.randrange(256) for _ in range(WIDTH * HEIGHT * bpp))
        write(folder, "color_%d.guest" % fmt, guest)
        write(folder, "color_%d.rgba" % fmt, linear_color(guest, WIDTH, HEIGHT, fmt))
        counting = bytes(i % 256 for i in range(8 * 8 * bpp))
        write(folder, "counting_%d.guest" % fmt, counting)
        write(folder, "counting_%d.rgba" % fmt, linear_color(counting, 8, 8, fmt))
    for fmt, bpp in DEPTH_BYTES.items():
        guest = bytes(generator.randrange(256) for _ in range(WIDTH * HEIGHT * bpp))
        depth, stencil = linear_depth(guest, WIDTH, HEIGHT, fmt)
        write(folder, "depth_%d.guest" % fmt, guest)
        write(folder, "depth_%d.depth" % fmt, depth)
        if bpp == 4:
            write(folder, "depth_%d.stencil" % fmt, stencil)


if __name__ == "__main__":
    main()
