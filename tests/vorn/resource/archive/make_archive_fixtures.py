"""Writes the zip fixtures of the archive tests into the folder given as the only argument.

Independent of the code under test: python3's zipfile writes every archive; forged.zip then has
the declared (uncompressed) size of two entries patched in both its headers.
"""
import json
import os
import struct
import sys
import zipfile

out = sys.argv[1]


def pattern(n, seed):
    return bytes((i * 7 + seed) & 0xFF for i in range(n))


def write(name, entries):
    with zipfile.ZipFile(os.path.join(out, name), "w") as z:
        for entry in entries:
            if len(entry) == 2:
                arcname, data = entry
                method = zipfile.ZIP_STORED
            else:
                arcname, data, method = entry
            if arcname.endswith("/"):
                z.writestr(zipfile.ZipInfo(arcname), b"")
            else:
                z.writestr(arcname, data, compress_type=method)


write("game.vkz", [
    ("textures/", b""),
    ("textures/a.png", b"stored-bytes"),
    ("ui/b.png", pattern(3000, 1), zipfile.ZIP_DEFLATED),
    ("empty.bin", b""),
    ("shader.frag.meta", b"{\"redirect\": true}"),
    ("manifest.json", json.dumps({"name": "Game", "author": "Tester", "dependencies": ["base"],
                                  "binaries": {"win": "game.dll"}}).encode()),
])
write("versioned.vkz", [
    ("version", bytes([1]) + struct.pack(">I", 0x01020304) + b"tail"),
    ("manifest.json", json.dumps({"name": "Versioned"}).encode()),
])
write("base.zip", [("a.png", b"from base"), ("only_base.png", b"base only")])
write("patch.zip", [("a.png", b"from patch"), ("only_patch.png", b"patch only")])

# Entries whose headers lie about their size: "truncated.bin" declares more bytes than it holds,
# "oversized.bin" fewer.
forged = {"truncated.bin": 6000, "oversized.bin": 4000}
write("forged.zip", [
    ("truncated.bin", pattern(5000, 2), zipfile.ZIP_DEFLATED),
    ("oversized.bin", pattern(5000, 3), zipfile.ZIP_DEFLATED),
    ("ok.bin", pattern(5000, 5), zipfile.ZIP_DEFLATED),
])
path = os.path.join(out, "forged.zip")
data = bytearray(open(path, "rb").read())
with zipfile.ZipFile(path) as z:
    infos = {info.filename: info for info in z.infolist()}
for name, size in forged.items():
    local = infos[name].header_offset
    assert data[local:local + 4] == b"PK\x03\x04"
    struct.pack_into("<I", data, local + 22, size)
central = 0
while True:
    central = data.find(b"PK\x01\x02", central)
    if central < 0:
        break
    name_length = struct.unpack_from("<H", data, central + 28)[0]
    name = data[central + 46:central + 46 + name_length].decode()
    if name in forged:
        struct.pack_into("<I", data, central + 24, forged[name])
    central += 46
open(path, "wb").write(bytes(data))
print("ok")
