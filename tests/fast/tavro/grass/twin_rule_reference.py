"""The identities of inherited grass rules. Arguments: source_rule_id twin_hash width height
(decimal). Prints the derived RuleId (FNV-1a 64 over the rule id and the twin hash, 8 little-endian
bytes each, halves folded, top bit set) and the memo key (FNV-1a 64 continued from the hash over
width and height, 8 little-endian bytes each), both in decimal."""

import struct
import sys

PRIME = 0x100000001B3
MASK = (1 << 64) - 1


def fnv(state, data):
    for byte in data:
        state = ((state ^ byte) * PRIME) & MASK
    return state


rule_id, twin_hash, width, height = (int(x) for x in sys.argv[1:5])
h = fnv(0xCBF29CE484222325, struct.pack("<QQ", rule_id, twin_hash))
print(((h >> 32) ^ (h & 0xFFFFFFFF)) | 0x80000000)
print(fnv(twin_hash, struct.pack("<QQ", width, height)))
