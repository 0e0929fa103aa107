#!/usr/bin/env python3
"""Member offsets of one block of a SPIR-V module, read from the disassembler's text.

Usage: block_offsets.py <spirv-dis> <module.spv> <block type name> <output.json>
Writes {"<member>": <byte offset>, ...} for the block whose OpName is the given type name.
"""

import json
import re
import subprocess
import sys


def main():
    disassembler, module, block, output = sys.argv[1:5]
    text = subprocess.run([disassembler, "--raw-id", module], check=True, capture_output=True,
                          text=True).stdout
    type_ids = re.findall(r'OpName %(\d+) "' + re.escape(block) + r'"\s*$', text, re.MULTILINE)
    if len(type_ids) != 1:
        sys.exit("block %s found %d times" % (block, len(type_ids)))
    type_id = type_ids[0]
    names = dict(re.findall(r'OpMemberName %' + type_id + r' (\d+) "([^"]*)"', text))
    offsets = dict(re.findall(r'OpMemberDecorate %' + type_id + r' (\d+) Offset (\d+)', text))
    if not names or set(names) != set(offsets):
        sys.exit("block %s has members without offsets" % block)
    with open(output, "w", encoding="utf-8") as out:
        json.dump({names[index]: int(offsets[index]) for index in names}, out)


if __name__ == "__main__":
    main()
