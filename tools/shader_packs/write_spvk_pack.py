#!/usr/bin/env python3
"""Writes an "SPVK" pack of precompiled SPIR-V from a JSON manifest, and optionally a C++ source that
embeds it.

Manifest:
  {"entries": [
    {"kind": 1, "source": "prog.frag", "spirv": "prog.spv", "render_interface": true},
    {"kind": 2, "stage": "fragment", "variant": 2, "source": "pass.frag",
     "defines": [["GRASS_AUXILIARY_OUTPUTS", "1"]], "spirv": "pass.spv"}
  ]}
Kind 1 is a generated fragment program, keyed by the identity of its source text; kind 2 is a pass
shader, keyed by its text, stage, defines in order and variant (1 the backend's own compile path, 2
render passes). Relative paths are taken from the manifest's folder. Texts are read as bytes, unchanged.

Usage:
  write_spvk_pack.py MANIFEST --pack OUT [--cpp OUT.cpp --function Namespace::Name [--include HEADER]]

The C++ source defines `std::span<const std::uint8_t> Namespace::Name()` over a 4-byte aligned array.
On any refusal nothing is written and the exit status is 1.
"""

import argparse
import json
import os
import re
import struct
import sys

MAGIC = b"SPVK"
VERSION = 1
HEADER_BYTES = 16
ENTRY_BYTES = 64
DEFINE_BYTES = 16
SPIRV_MAGIC = 0x07230203
RENDER_INTERFACE_FLAG = 1
MASK64 = (1 << 64) - 1

HASH_BASIS = 0x14650FB0739D0383
HASH_PRIME = 0x100000001B3

STAGES = {"vertex": 1, "fragment": 2, "compute": 3}
VARIANTS = (1, 2)
FRAGMENT_PROGRAM_KEYS = {"kind", "source", "spirv", "render_interface"}
PASS_SHADER_KEYS = {"kind", "stage", "variant", "source", "defines", "spirv"}
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")


class PackError(Exception):
    pass


def _fnv1a(data, state):
    for byte in data:
        state = ((state ^ byte) * HASH_PRIME) & MASK64
    return state


def source_identity(data):
    """(hash A, hash B, length) of a source text; a hash that ends at 0 counts as 1."""
    return (_fnv1a(data, HASH_BASIS) or 1, _fnv1a(data, len(data) ^ HASH_PRIME) or 1, len(data))


def _align4(size):
    return (size + 3) & ~3


class _DataArea:
    """The bytes after the entry table. Identical items share one copy; every item starts 4-aligned."""

    def __init__(self, start):
        self.start = start
        self.data = bytearray()
        self.offsets = {}
        self.empty_offset = start

    def place(self, item):
        if not item:
            return self.empty_offset
        key = bytes(item)
        if key not in self.offsets:
            self.data.extend(b"\0" * (_align4(len(self.data)) - len(self.data)))
            self.offsets[key] = self.start + len(self.data)
            self.data.extend(key)
        return self.offsets[key]


def _read(path, base, what):
    full = path if os.path.isabs(path) else os.path.join(base, path)
    try:
        with open(full, "rb") as stream:
            return stream.read()
    except OSError as error:
        raise PackError(f"cannot read {what} {path}: {error.strerror}") from None


def _read_spirv(path, base):
    words = _read(path, base, "SPIR-V")
    if len(words) % 4 != 0:
        raise PackError(f"SPIR-V {path} is not a whole number of words")
    if len(words) <= 16 or struct.unpack_from("<I", words)[0] != SPIRV_MAGIC:
        raise PackError(f"SPIR-V {path} is not a little-endian module of more than 4 words")
    return words


def _string(value, what):
    if not isinstance(value, str):
        raise PackError(f"{what} must be a string")
    return value


def _parse_entry(entry, base):
    if not isinstance(entry, dict):
        raise PackError("must be an object")
    kind = entry.get("kind")
    if type(kind) is int and kind == 1:
        allowed = FRAGMENT_PROGRAM_KEYS
    elif type(kind) is int and kind == 2:
        allowed = PASS_SHADER_KEYS
    else:
        raise PackError(f"kind must be 1 or 2, not {json.dumps(kind)}")
    unknown = sorted(set(entry) - allowed)
    if unknown:
        raise PackError(f"unknown key {json.dumps(unknown[0])} for kind {kind}")
    for key in ("source", "spirv"):
        if key not in entry:
            raise PackError(f"{json.dumps(key)} is missing")
    text = _read(_string(entry["source"], '"source"'), base, "source")
    words = _read_spirv(_string(entry["spirv"], '"spirv"'), base)

    if kind == 1:
        render_interface = entry.get("render_interface", False)
        if not isinstance(render_interface, bool):
            raise PackError('"render_interface" must be true or false')
        return {"kind": 1, "stage": 0, "variant": 0, "flags": RENDER_INTERFACE_FLAG if render_interface else 0,
                "identity": source_identity(text), "text": b"", "defines": [], "words": words}

    stage = entry.get("stage")
    if not isinstance(stage, str) or stage not in STAGES:
        raise PackError(f'"stage" must be one of {", ".join(STAGES)}, not {json.dumps(stage)}')
    variant = entry.get("variant")
    if type(variant) is not int or variant not in VARIANTS:
        raise PackError(f'"variant" must be 1 or 2, not {json.dumps(variant)}')
    defines = entry.get("defines", [])
    if not isinstance(defines, list):
        raise PackError('"defines" must be a list of [name, value] pairs')
    pairs = []
    for define in defines:
        if not isinstance(define, list) or len(define) != 2:
            raise PackError('"defines" must be a list of [name, value] pairs')
        name = _string(define[0], "a define name")
        if not IDENTIFIER.match(name):
            raise PackError(f"define name {json.dumps(name)} is not an identifier")
        pairs.append((name.encode(), _string(define[1], "a define value").encode()))
    return {"kind": 2, "stage": STAGES[stage], "variant": variant, "flags": 0, "identity": (0, 0, 0),
            "text": text, "defines": pairs, "words": words}


def _lookup_key(entry):
    # What the lookups match on: two entries with one key would leave the second unreachable.
    if entry["kind"] == 1:
        return (1, entry["flags"], entry["identity"])
    return (2, entry["variant"], entry["stage"], entry["text"], tuple(entry["defines"]))


def parse_manifest(manifest, base):
    if not isinstance(manifest, dict) or not isinstance(manifest.get("entries"), list) or set(manifest) != {"entries"}:
        raise PackError('the manifest must be an object with only an "entries" list')
    entries = []
    first_with_key = {}
    for index, raw in enumerate(manifest["entries"]):
        try:
            entry = _parse_entry(raw, base)
        except PackError as error:
            raise PackError(f"entry {index}: {error}") from None
        key = _lookup_key(entry)
        if key in first_with_key:
            raise PackError(f"entry {index}: has the same lookup key as entry {first_with_key[key]}")
        first_with_key[key] = index
        entries.append(entry)
    return entries


def build_pack(entries):
    """The pack bytes: header, entry table, then define strings, texts, define tables and payloads."""
    table_end = HEADER_BYTES + ENTRY_BYTES * len(entries)
    area = _DataArea(table_end)
    for entry in entries:
        for name, value in entry["defines"]:
            area.place(name)
            area.place(value)
    text_offsets = [area.place(entry["text"]) for entry in entries]
    define_offsets = []
    for entry in entries:
        records = b"".join(struct.pack("<4I", area.place(name), len(name), area.place(value), len(value))
                           for name, value in entry["defines"])
        define_offsets.append(area.place(records) if records else 0)
    payload_offsets = [area.place(entry["words"]) for entry in entries]

    size = table_end + len(area.data)
    if size > 0xFFFFFFFF:
        raise PackError(f"the pack would be {size} bytes, more than its 32-bit size field holds")
    pack = bytearray(MAGIC + struct.pack("<3I", VERSION, len(entries), size))
    for entry, text_offset, define_offset, payload_offset in zip(entries, text_offsets, define_offsets,
                                                                 payload_offsets):
        pack += struct.pack("<4I3Q6I", entry["kind"], entry["stage"], entry["variant"], entry["flags"],
                            *entry["identity"], text_offset, len(entry["text"]), define_offset,
                            len(entry["defines"]), payload_offset, len(entry["words"]) // 4)
    pack += area.data
    return bytes(pack)


def _literal_line(chunk):
    escaped = []
    for byte in chunk:
        if 0x20 <= byte < 0x7F and byte not in b'"\\?':
            escaped.append(chr(byte))
        else:
            escaped.append(f"\\{byte:03o}")  # three octal digits always end the escape
    return '    "' + "".join(escaped) + '"'


def embed_pack(pack, function, include, manifest_name):
    parts = function.split("::")
    if not all(IDENTIFIER.match(part) for part in parts):
        raise PackError(f"--function {function} is not a qualified C++ name")
    namespace, name = "::".join(parts[:-1]), parts[-1]
    lines = [f"// Generated by write_spvk_pack.py from {manifest_name}; do not edit.", "",
             "#include <cstdint>", "#include <span>"]
    if include:
        lines.append(f'#include "{include}"')
    lines.append("")
    if namespace:
        lines += [f"namespace {namespace} {{", ""]
    lines += ["namespace {", "",
              "// Read in place: words are handed out as 32-bit views into these bytes.",
              f"alignas(4) constexpr unsigned char kPack[{len(pack) + 1}] ="]
    lines += [_literal_line(pack[at:at + 32]) for at in range(0, len(pack), 32)]
    lines[-1] += ";"
    lines += ["", "}  // namespace", "",
              f"std::span<const std::uint8_t> {name}() {{ return {{kPack, {len(pack)}}}; }}", ""]
    if namespace:
        lines += [f"}}  // namespace {namespace}", ""]
    return "\n".join(lines).encode()


def _publish(path, data):
    # A build step that fails half-way must not leave a file that looks up to date.
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "wb") as stream:
        stream.write(data)
    os.replace(temporary, path)


def main(argv):
    parser = argparse.ArgumentParser(description="Write an SPVK pack of precompiled SPIR-V.")
    parser.add_argument("manifest")
    parser.add_argument("--pack", required=True, help="the pack file to write")
    parser.add_argument("--cpp", help="a C++ source embedding the pack")
    parser.add_argument("--function", help="qualified name of the function the C++ source defines")
    parser.add_argument("--include", help="header declaring that function, included by the C++ source")
    arguments = parser.parse_args(argv)
    if (arguments.cpp is None) != (arguments.function is None):
        parser.error("--cpp and --function go together")
    if arguments.include is not None and arguments.cpp is None:
        parser.error("--include needs --cpp")

    try:
        try:
            with open(arguments.manifest, "rb") as stream:
                manifest = json.load(stream)
        except OSError as error:
            raise PackError(f"cannot read the manifest: {error.strerror}") from None
        except ValueError as error:
            raise PackError(f"the manifest is not JSON: {error}") from None
        entries = parse_manifest(manifest, os.path.dirname(os.path.abspath(arguments.manifest)))
        pack = build_pack(entries)
        source = None
        if arguments.cpp is not None:
            source = embed_pack(pack, arguments.function, arguments.include, os.path.basename(arguments.manifest))
    except PackError as error:
        print(f"write_spvk_pack: {arguments.manifest}: {error}", file=sys.stderr)
        return 1
    _publish(arguments.pack, pack)
    if source is not None:
        _publish(arguments.cpp, source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
