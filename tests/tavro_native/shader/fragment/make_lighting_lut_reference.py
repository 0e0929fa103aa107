#!/usr/bin/env python3
"""Prints the expected lookups of tavro_pica_fragment_lighting_gpu_test.cpp from the entry format.

Entry e of table t holds value (e * 16 + t) & 0xFFF in bits 0-11, difference (e * 7) & 0x7FF in bits
12-22 and, for odd e, the sign bit 23. A lookup is value / 4095 + difference / 2047 * delta.
"""
import math


def entry(table, index):
    value = (index * 16 + table) & 0xFFF
    difference = (index * 7) & 0x7FF
    return value, -difference if index & 1 else difference


def lookup(table, index, delta):
    value, difference = entry(table, index)
    return value / 4095.0 + difference / 2047.0 * delta


def unsigned(table, position):
    index = min(max(math.floor(position * 256.0), 0), 255)
    return lookup(table, index, position * 256.0 - index)


def signed(table, position):
    index = min(max(math.floor(position * 128.0), -128), 127)
    delta = position * 128.0 - index
    return lookup(table, index + 256 if index < 0 else index, delta)


CASES = [
    ("unsigned", 0, 1.0), ("unsigned", 0, 0.0), ("unsigned", 5, 0.5), ("unsigned", 5, 0.2001953125),
    ("unsigned", 16, 1.5), ("unsigned", 16, -0.25),
    ("signed", 1, -1.0), ("signed", 1, 0.0), ("signed", 6, -0.50390625), ("signed", 6, 0.99609375),
    ("signed", 23, 1.0), ("signed", 23, -0.0078125),
]

for kind, table, position in CASES:
    value = (unsigned if kind == "unsigned" else signed)(table, position)
    print(f"        {{{'true' if kind == 'signed' else 'false'}, {table}, {position!r}f, {value!r}}},")
