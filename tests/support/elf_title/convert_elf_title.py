#!/usr/bin/env python3
"""Turns a small freestanding ARM ELF into what a run of it needs.

Writes into the output folder:
  code.bin                 the loadable segments, each from a page boundary
  process_manifest.json    the process image manifest over code.bin, the RomFS image and the layout
  <name>_program.inc       C++ data of the title code module: packed operations of every word of the
                           executable segments, the code ranges, per operation the length of the rest
                           of its block, and the function entries
  <name>_symbols.json      every named symbol of the ELF with its address, and the entry list

The layout file gives what the ELF does not: process name, page size, system regions, resource
limits, heaps, the primary thread's stack, TLS and start values, and the served RomFS range.
"""

import argparse
import hashlib
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import packed_op_classes  # noqa: E402

PT_LOAD = 1
PF_X, PF_W = 1, 2
SHF_ALLOC = 2
STT_FUNC = 2
EM_ARM = 40


class ElfError(Exception):
    pass


def read_elf(data):
    if data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
        raise ElfError("not a little-endian 32-bit ELF file")
    (e_type, e_machine, _, e_entry, e_phoff, e_shoff, _, _, e_phentsize, e_phnum, e_shentsize, e_shnum,
     e_shstrndx) = struct.unpack_from("<HHIIIIIHHHHHH", data, 16)
    if e_machine != EM_ARM or e_type != 2:
        raise ElfError("not an ARM executable")
    segments = []
    for i in range(e_phnum):
        p_type, p_offset, p_vaddr, _, p_filesz, p_memsz, p_flags, _ = struct.unpack_from(
            "<IIIIIIII", data, e_phoff + i * e_phentsize)
        if p_type == PT_LOAD and p_memsz != 0:
            segments.append({"offset": p_offset, "address": p_vaddr, "file_size": p_filesz,
                             "memory_size": p_memsz, "flags": p_flags})
    sections = []
    for i in range(e_shnum):
        fields = struct.unpack_from("<IIIIIIIIII", data, e_shoff + i * e_shentsize)
        sections.append({"name_offset": fields[0], "type": fields[1], "flags": fields[2], "address": fields[3],
                         "offset": fields[4], "size": fields[5], "link": fields[6], "entry_size": fields[9]})
    names = sections[e_shstrndx]
    for section in sections:
        section["name"] = c_string(data, names["offset"] + section["name_offset"])
    symbols = []
    for section in sections:
        if section["type"] != 2:  # SHT_SYMTAB
            continue
        strings = sections[section["link"]]
        for k in range(section["size"] // 16):
            st_name, st_value, st_size, st_info, _, st_shndx = struct.unpack_from(
                "<IIIBBH", data, section["offset"] + 16 * k)
            name = c_string(data, strings["offset"] + st_name)
            if name and st_shndx != 0:
                symbols.append({"name": name, "address": st_value, "size": st_size, "kind": st_info & 0xF})
    segments.sort(key=lambda s: s["address"])
    return {"entry": e_entry, "segments": segments, "sections": sections, "symbols": symbols}


def c_string(data, offset):
    end = data.index(b"\0", offset)
    return data[offset:end].decode("ascii", "replace")


def round_up(value, page):
    return (value + page - 1) // page * page


def segment_name(elf, segment):
    inside = [s for s in elf["sections"] if s["flags"] & SHF_ALLOC and
              segment["address"] <= s["address"] < segment["address"] + segment["memory_size"]]
    inside.sort(key=lambda s: s["address"])
    return inside[0]["name"].lstrip(".") if inside else "segment_%08x" % segment["address"]


def data_ranges(elf):
    """Address ranges that the ELF's mapping symbols mark as data inside code."""
    marks = sorted((s["address"], s["name"].split(".")[0]) for s in elf["symbols"]
                   if s["name"].split(".")[0] in ("$a", "$d", "$t"))
    ranges = []
    for index, (address, kind) in enumerate(marks):
        if kind == "$d":
            end = marks[index + 1][0] if index + 1 < len(marks) else None
            ranges.append((address, end))
    return ranges


def build_program(elf, data):
    code_segments = [s for s in elf["segments"] if s["flags"] & PF_X]
    if not code_segments:
        raise ElfError("no executable segment")
    functions = sorted({s["address"] for s in elf["symbols"] if s["kind"] == STT_FUNC and
                        any(c["address"] <= s["address"] < c["address"] + c["file_size"] for c in code_segments)})
    if elf["entry"] not in functions:
        functions = sorted(set(functions) | {elf["entry"]})
    data_marks = data_ranges(elf)

    def is_data(address):
        return any(start <= address and (end is None or address < end) for start, end in data_marks)

    ranges, ops, leaders = [], [], set()
    for segment in code_segments:
        count = segment["file_size"] // 4
        ranges.append((segment["address"], len(ops), count))
        leaders.add(segment["address"])
        for i in range(count):
            address = segment["address"] + 4 * i
            word = struct.unpack_from("<I", data, segment["offset"] + 4 * i)[0]
            if is_data(address):
                ops.append((word, packed_op_classes.data_meta()))
                continue
            ops.append((word, packed_op_classes.classify(word)))
            target = packed_op_classes.branch_target(address, word)
            if target is not None:
                leaders.add(target)
            if packed_op_classes.ends_block(word):
                leaders.add(address + 4)
    leaders |= set(functions)

    blocks, rest = [], [0] * len(ops)
    for base, first, count in ranges:
        starts = sorted(a for a in leaders if base <= a < base + 4 * count and a % 4 == 0)
        for index, start in enumerate(starts):
            end = starts[index + 1] if index + 1 < len(starts) else base + 4 * count
            blocks.append((start, first + (start - base) // 4, (end - start) // 4))
            for address in range(start, end, 4):
                rest[first + (address - base) // 4] = (end - address) // 4
    return {"functions": functions, "ops": ops, "ranges": ranges, "blocks": blocks, "rest": rest}


def write_program(path, name, program):
    lines = ["// Generated from the %s ELF by convert_elf_title.py; do not edit." % name, ""]
    lines.append("constexpr std::uint32_t kElfTitleEntries[] = {")
    lines += ["    0x%08Xu," % a for a in program["functions"]]
    lines.append("};")
    lines.append("constexpr tavro::recomp::a32::PackedOp kElfTitleOps[] = {")
    lines += ["    {0x%08Xu, 0x%08Xu}," % op for op in program["ops"]]
    lines.append("};")
    lines.append("constexpr ElfTitleCodeRange kElfTitleCodeRanges[] = {")
    lines += ["    {0x%08Xu, %du, %du}," % r for r in program["ranges"]]
    lines.append("};")
    lines.append("// Per operation: the operations from it to the end of its block.")
    lines.append("constexpr std::uint32_t kElfTitleBlockRest[] = {")
    lines += ["    %du," % n for n in program["rest"]]
    lines.append("};")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--elf", required=True)
    parser.add_argument("--layout", required=True)
    parser.add_argument("--romfs", required=True, help="RomFS image the manifest names")
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--name", required=True)
    args = parser.parse_args()

    with open(args.elf, "rb") as f:
        data = f.read()
    with open(args.layout) as f:
        layout = json.load(f)
    elf = read_elf(data)
    page = layout["process"]["page_size"]

    code, segments = bytearray(), []
    for segment in elf["segments"]:
        if segment["address"] % page:
            raise ElfError("segment at 0x%08x is not page-aligned" % segment["address"])
        file_offset = len(code)
        code += data[segment["offset"]:segment["offset"] + segment["file_size"]]
        code += bytes(round_up(len(code), page) - len(code))
        executable = bool(segment["flags"] & PF_X)
        segments.append({
            "name": segment_name(elf, segment), "address": segment["address"],
            "mapped_size": round_up(segment["memory_size"], page),
            "declared_code_size": segment["file_size"] if executable else 0,
            "file_offset": file_offset, "file_size": segment["file_size"],
            "writable": bool(segment["flags"] & PF_W), "executable": executable,
        })

    os.makedirs(args.out_dir, exist_ok=True)
    with open(os.path.join(args.out_dir, "code.bin"), "wb") as f:
        f.write(code)
    romfs_size = os.path.getsize(args.romfs)
    romfs = layout.get("romfs", {})
    service_offset = romfs.get("service_offset", 0)
    process = dict(layout["process"])
    process.update({"entrypoint": elf["entry"], "segments": segments})
    process.setdefault("system_regions", [])
    manifest = {
        "format": "tavro_native_process_manifest_v1",
        "source": {
            "code_bin_path": "code.bin",
            "code_bin_sha256": hashlib.sha256(code).hexdigest(),
            "code_bin_size": len(code),
            "romfs_image_path": os.path.abspath(args.romfs),
            "romfs_image_file_size": romfs_size,
            "romfs_service_offset": service_offset,
            "romfs_service_size": romfs.get("service_size", romfs_size - service_offset),
        },
        "process": process,
        "primary_thread": layout["primary_thread"],
    }
    with open(os.path.join(args.out_dir, "process_manifest.json"), "w") as f:
        json.dump(manifest, f, indent=2)

    program = build_program(elf, data)
    write_program(os.path.join(args.out_dir, args.name + "_program.inc"), args.name, program)
    symbols = {s["name"]: s["address"] for s in elf["symbols"] if not s["name"].startswith("$")}
    with open(os.path.join(args.out_dir, args.name + "_symbols.json"), "w") as f:
        json.dump({"symbols": symbols, "entries": program["functions"], "blocks": len(program["blocks"])}, f,
                  indent=2, sort_keys=True)


if __name__ == "__main__":
    try:
        main()
    except (ElfError, OSError, KeyError, ValueError) as error:
        sys.exit("convert_elf_title: %s" % error)
