#!/usr/bin/env python3
"""Prints, one line per argument, the hexadecimal surface digest of a target reference given as seven
comma-separated integers (namespace, colour address, depth address, width, height, colour format, depth
format): FNV-1a-64 from the basis 0x14650fb0739d0383 over each field widened to a little-endian u64,
with 0 replaced by 1."""

import struct
import sys

BASIS = 0x14650FB0739D0383
PRIME = 0x100000001B3
MASK = (1 << 64) - 1


def digest(fields):
    value = BASIS
    for byte in b"".join(struct.pack("<Q", field) for field in fields):
        value = ((value ^ byte) * PRIME) & MASK
    return value or 1


for argument in sys.argv[1:]:
    fields = [int(part, 0) for part in argument.split(",")]
    assert len(fields) == 7, argument
    print(f"{digest(fields):016x}")
