#!/usr/bin/env python3
"""Independent reference for the shader-store tests, written from the file formats alone.

  identity TEXT_FILE            prints "<primary hex> <secondary hex> <size>"
  pack PLAN.json OUT            writes a "TVPSAOT" pack, good or damaged as the plan asks
  redump JSON_FILE OUT          json.dumps(indent=2, sort_keys=True, ensure_ascii=False) + "\\n"

Pack plan: {"schema": 7, "entries": [{"stage": 2, "identity": [a, b, size], "words": [...]}, ...]}
with optional damage: "magic" (text), "version", "count", "sort": false (keep the given order),
"trailing" (bytes appended), "flip" (byte index to invert); per entry "offset", "checksum",
"word_count" overriding the computed fields.
"""

import json
import struct
import sys

MASK64 = (1 << 64) - 1
PRIME = 0x100000001B3
BASIS = 0x14650FB0739D0383


def fnv(data, state):
    for byte in data:
        state = ((state ^ byte) * PRIME) & MASK64
    return state


def identity(data):
    return (fnv(data, BASIS) or 1, fnv(data, len(data) ^ PRIME) or 1, len(data))


def build_pack(plan):
    entries = list(plan["entries"])
    if plan.get("sort", True):
        entries.sort(key=lambda e: (e["stage"], *e["identity"]))
    count = plan.get("count", len(entries))
    table_end = 24 + 56 * len(entries)
    modules = bytearray()
    table = bytearray()
    for entry in entries:
        data = struct.pack(f"<{len(entry['words'])}I", *entry["words"])
        offset = table_end + len(modules)
        modules += data
        table += struct.pack("<II3QII2Q", entry["stage"], 0, *entry["identity"],
                             entry.get("word_count", len(entry["words"])), 0, entry.get("offset", offset),
                             entry.get("checksum", fnv(data, BASIS) or 1))
    magic = plan.get("magic", "TVPSAOT").encode() + b"\0"
    pack = bytearray(magic[:8] + struct.pack("<4I", plan.get("version", 1), plan["schema"], count, 0))
    pack += table + modules + bytes.fromhex(plan.get("trailing", ""))
    if "flip" in plan:
        pack[plan["flip"]] ^= 0xFF
    return bytes(pack)


def main(argv):
    if argv[0] == "identity":
        with open(argv[1], "rb") as stream:
            a, b, size = identity(stream.read())
        print(f"{a:016x} {b:016x} {size}")
    elif argv[0] == "pack":
        with open(argv[1]) as stream:
            plan = json.load(stream)
        with open(argv[2], "wb") as stream:
            stream.write(build_pack(plan))
    elif argv[0] == "redump":
        with open(argv[1], encoding="utf-8") as stream:
            document = json.load(stream)
        with open(argv[2], "w", encoding="utf-8", newline="") as stream:
            stream.write(json.dumps(document, indent=2, sort_keys=True, ensure_ascii=False) + "\n")
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
