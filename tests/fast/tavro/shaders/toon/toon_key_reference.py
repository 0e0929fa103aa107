"""Toon variant key, computed independently: python3 toon_key_reference.py BASE MODE BANDS CUSTOM FLOATS...

BASE is the base key (decimal); FLOATS are the 22 style floats as hexadecimal IEEE-754 bit patterns:
six levels, five thresholds, softness, saturation, shadow tint r g b, shadow strength, rim strength,
rim width, rim tint r g b. Prints the key in decimal."""
import struct
import sys

MASK = (1 << 64) - 1
PRIME = 0x100000001B3
MULTIPLIER = 0x9FFAAC085635BC91


def fnv(h, data):
    for byte in data:
        h = ((h ^ byte) * PRIME) & MASK
    return h


def main():
    base, mode, bands, custom = (int(v) for v in sys.argv[1:5])
    floats = [int(v, 16) for v in sys.argv[5:]]
    levels, thresholds, rest = floats[:6], floats[6:11], floats[11:]
    b = min(max(bands, 2), 6)
    h = fnv(0xF15EEE8FDA36B811, struct.pack("<Q", base))
    for value in (mode, b, 1 if custom else 0):
        h = ((h ^ value) * MULTIPLIER) & MASK
    if custom:
        for bits in levels[:b] + thresholds[: b - 1]:
            h = fnv(h, struct.pack("<I", bits))
    for bits in rest:
        h = fnv(h, struct.pack("<I", bits))
    print(h)


main()
