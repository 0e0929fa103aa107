#!/usr/bin/env python3
"""Writes the texture fixture files into the folder given as the first argument."""
import os
import struct
import sys


def header(version, order=0):
    fmt = "<" if order == 0 else ">"
    head = struct.pack("bbxx", order, 0) + struct.pack(fmt + "IIQ", 0x51544558, version, 0xABCDEF)
    return head + bytes(64 - len(head))


def v0(width, height, data, order=0, declared=None, kind=3):
    fmt = "<" if order == 0 else ">"
    size = len(data) if declared is None else declared
    return header(0, order) + struct.pack(fmt + "IIII", kind, width, height, size) + data


def v1(width, height, data, order=0, flags=0x10, hscale=2.0, vscale=0.5, raw_hscale=None):
    fmt = "<" if order == 0 else ">"
    hs = raw_hscale if raw_hscale is not None else struct.pack(fmt + "f", hscale)
    return (header(1, order) + struct.pack(fmt + "IIII", 7, width, height, flags) + hs +
            struct.pack(fmt + "fI", vscale, len(data)) + data)


def main():
    out = sys.argv[1]
    pixels = bytes(range(16))
    files = {
        "v0_empty.tex": v0(4, 4, b""),
        "v0_le.tex": v0(2, 2, pixels),
        "v0_be.tex": v0(0x12345, 0x10002, pixels, order=1),
        "v1_le.tex": v1(8, 2, pixels),
        "v1_be.tex": v1(8, 2, pixels, order=1, flags=0x01020304),
        "v1_nan.tex": v1(8, 2, pixels, raw_hscale=b"\x00\x00\xc0\x7f"),
        "v1_short.tex": v1(8, 2, pixels)[:80],
        "v0_overlong.tex": v0(2, 2, pixels, declared=17),
        "v0_64.tex": header(0),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
