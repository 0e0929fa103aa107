#!/usr/bin/env python3
"""Checks that every fragment text a run's effective shader inventory recorded is held by the built-in
fragment tables: plain "fragment" texts in plain form, "nri_fragment" texts in render-interface form,
matched by identity (primary hash, secondary hash, length). The tables are given as the entry lists
their pack steps compiled (form, text file, corpus entry, "A:B:LENGTH" in hexadecimal and decimal).

Usage: check_built_in_fragments.py INVENTORY.json LIST...   (exit status 1 naming each text not held)
"""

import json
import sys


def held_identities(lists):
    held = set()
    for path in lists:
        with open(path, encoding="utf-8") as stream:
            for line in stream:
                fields = line.rstrip("\n").split("\t")
                if len(fields) != 4:
                    continue
                first, second, length = fields[3].split(":")
                held.add((fields[0] == "nri", int(first, 16), int(second, 16), int(length)))
    return held


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[0], encoding="utf-8") as stream:
        inventory = json.load(stream)
    held = held_identities(argv[1:])
    checked = 0
    missing = []
    for shader in inventory["shaders"]:
        if shader["stage"] not in ("fragment", "nri_fragment"):
            continue
        checked += 1
        key = (shader["stage"] == "nri_fragment", int(shader["source_id"], 16), int(shader["secondary_hash"], 16),
               int(shader["source_size"]))
        if key not in held:
            missing.append(f'{shader["stage"]} {shader["source_id"]} ({shader["source_size"]} bytes)')
    for item in missing:
        print(f"not in the built-in tables: {item}", file=sys.stderr)
    if checked == 0:
        print("the inventory recorded no fragment text", file=sys.stderr)
        return 1
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
