#!/usr/bin/env python3
"""Writes the resource loader's fixture files into the folder given as the first argument."""
import json
import os
import struct
import sys
import zlib


def code(name):
    return struct.unpack(">I", name.encode("ascii"))[0]


def header(type_name, version=0, order=0, custom=0, resource_id=0x1122334455667788):
    """The 64-byte binary header; any nonzero order byte means big-endian."""
    fmt = "<" if order == 0 else ">"
    head = struct.pack("bbxx", order, custom) + struct.pack(fmt + "IIQ", code(type_name), version, resource_id)
    return head + bytes(64 - len(head))


def png(width, height, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\x00" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def meta(**members):
    return json.dumps(members).encode()


def main():
    out = sys.argv[1]
    files = {
        # Binary headers in both byte orders; 7 counts as big-endian like 1.
        "le.json": header("JSON", custom=1) + b'{"order": "little"}\x00',
        "be.json": header("JSON", order=1) + b'{"order": "big"}\x00',
        "order7.json": header("JSON", order=7, resource_id=0x0102030405060708) + b'{"order": 7}\x00',
        "short63.bin": header("JSON")[:63],
        "exact64.json": header("JSON"),
        "font.ttf": header("FONT") + bytes(range(10)),
        "root.xml": b'<Json Version="3"><child/></Json>\x00trailing',
        "unknown_root.xml": b"<Nothing/>",
        "broken.xml": b"<Json><unclosed></Json>",
        # Described by companions: the data files carry no header.
        "comments.json": b'// settings\n{"a": 1, /* two */ "b": 2}\x00ignored',
        "comments.json.meta": meta(type="Json", version=0),
        "syntax.json": b'{"a": }',
        "syntax.json.meta": meta(type="Json", version=0),
        "typed.json": b"{}",
        "typed.json.meta": b'{"type": 5, "version": 0}',
        "untyped.json": b"{}",
        "untyped.json.meta": b'{"version": 0}',
        "meta_syntax.json": b"{}",
        "meta_syntax.json.meta": b'{"type": "Json", // no comments here\n "version": 0}',
        "sh.glsl": b"abc\x00def",
        "sh.glsl.meta": meta(type="Shader", version=0),
        "redirect.bin": b"unused",
        "redirect.bin.meta": meta(path="missing.bin", type="Json", version=0),
        "moved.json": b"unused",
        "moved.json.meta": meta(path="target/real.json", type="Json", version=0),
        "target/real.json": b'{"moved": true}',
        "alt/swap.json": header("JSON") + b'{"which": "alt"}\x00',
        "swap.json": header("JSON") + b'{"which": "plain"}\x00',
        "plain.json": header("JSON") + b'{"which": "plain"}\x00',
        "empty.json": header("JSON") + b'{}\x00',
    }
    width, height = 3, 2
    pixels = b"".join(bytes((x * 80 + y * 7, y * 120, 255 - x * 60, 128 + x + y)) for y in range(height)
                      for x in range(width))
    image = png(width, height, pixels)
    files["a.png"] = image
    files["a.png.meta"] = meta(type="GuiTexture", version=0)
    files["a.rgba"] = pixels
    files["headed.png"] = header("GTEX") + image
    for i in range(8):
        files[f"wait/{i}.bin"] = header("WAIT")
    for name, data in files.items():
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
