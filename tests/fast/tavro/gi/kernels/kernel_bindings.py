#!/usr/bin/env python3
"""Descriptor bindings of a compute module, read from the SPIR-V disassembler's text.

Usage: kernel_bindings.py <spirv-dis> <module.spv>
Prints one line per resource variable of set 0: "<binding> <kind>", kind one of uniform, storage, image.
"""
import re
import subprocess
import sys


def main():
    disassembler, module = sys.argv[1:3]
    text = subprocess.run([disassembler, "--raw-id", module], check=True, capture_output=True, text=True).stdout
    bindings = {m[0]: int(m[1]) for m in re.findall(r"OpDecorate %(\d+) Binding (\d+)", text)}
    sets = {m[0]: int(m[1]) for m in re.findall(r"OpDecorate %(\d+) DescriptorSet (\d+)", text)}
    pointers = {m[0]: (m[1], m[2]) for m in re.findall(r"%(\d+) = OpTypePointer (\w+) %(\d+)", text)}
    images = set(re.findall(r"%(\d+) = OpTypeImage", text))
    rows = []
    for var, ptr, storage in re.findall(r"%(\d+) = OpVariable %(\d+) (\w+)", text):
        if var not in bindings:
            continue
        if sets.get(var, 0) != 0:
            sys.exit("resource outside set 0")
        _, pointee = pointers[ptr]
        if storage == "Uniform":
            kind = "uniform"
        elif storage == "StorageBuffer":
            kind = "storage"
        elif storage == "UniformConstant" and pointee in images:
            kind = "image"
        else:
            kind = "other"
        rows.append((bindings[var], kind))
    for binding, kind in sorted(rows):
        print(binding, kind)


if __name__ == "__main__":
    main()
