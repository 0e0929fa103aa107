#!/usr/bin/env python3
"""Writes grass texture signature files for the store tests.

Usage: signature_file_writer.py <path> <case>, case one of
  two        records for keys 0x11 and 0x22
  duplicate  two records for key 0x11, the second with width 9
  torn       records for 0x11 and 0x22, then the first 100 bytes of one for 0x33
  wrong_tag  one record for 0x11 whose tag reads "GTS2"
Record i (from 0) of a key k: width 16 + i, height 8, detail byte n = (n * 7 + k) mod 256 as signed,
percentiles 10 * (n + 1).
"""

import struct
import sys


def record(key, width, height, tag=b"GTS1"):
    detail = bytes((n * 7 + key) % 256 for n in range(4096))
    percentiles = bytes(10 * (n + 1) for n in range(10))
    return tag + struct.pack("<QHH", key, width, height) + detail + percentiles


def main():
    path, case = sys.argv[1], sys.argv[2]
    if case == "two":
        data = record(0x11, 16, 8) + record(0x22, 17, 8)
    elif case == "duplicate":
        data = record(0x11, 16, 8) + record(0x11, 9, 8)
    elif case == "torn":
        data = record(0x11, 16, 8) + record(0x22, 17, 8) + record(0x33, 18, 8)[:100]
    elif case == "wrong_tag":
        data = record(0x11, 16, 8, b"GTS2")
    else:
        raise SystemExit("unknown case " + case)
    assert len(record(1, 1, 1)) == 4122
    with open(path, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
