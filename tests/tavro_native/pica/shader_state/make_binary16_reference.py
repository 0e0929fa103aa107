#!/usr/bin/env python3
"""Writes one line per binary16 pattern: the pattern and the float32 bits of its value, both in hex,
or "nan" for the NaN patterns, as Python's struct module converts them."""
import math
import struct
import sys


def main() -> None:
    lines = []
    for pattern in range(0x10000):
        value = struct.unpack("<e", struct.pack("<H", pattern))[0]
        if math.isnan(value):
            lines.append(f"{pattern:04x} nan{'-' if math.copysign(1.0, value) < 0 else '+'}")
        else:
            bits = struct.unpack("<I", struct.pack("<f", value))[0]
            lines.append(f"{pattern:04x} {bits:08x}")
    with open(sys.argv[1], "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
