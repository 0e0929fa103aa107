#!/usr/bin/env python3
"""Writes pipeline cache files ("PVVT", format 2) for the loader's tests, independently of the loader.

usage: make_pipeline_cache_fixtures.py <folder> <vendor> <device> <driver> <uuid hex>
"""
import os
import struct
import sys

BASIS = 0x14650FB0739D0383
PRIME = 0x100000001B3
MASK = (1 << 64) - 1


def fnv1a(data):
    value = BASIS
    for byte in data:
        value = ((value ^ byte) * PRIME) & MASK
    return value


def header(vendor, device, driver, uuid, size, checksum):
    return b"PVVT" + struct.pack("<IIIII", 2, 1, vendor, device, driver) + uuid + struct.pack("<QQ", size, checksum)


def main():
    folder, vendor, device, driver, uuid = sys.argv[1], *map(int, sys.argv[2:5]), bytes.fromhex(sys.argv[5])
    assert len(uuid) == 16

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)

    def cache(payload, **changes):
        fields = dict(vendor=vendor, device=device, driver=driver, size=len(payload), checksum=fnv1a(payload))
        fields.update(changes)
        return header(fields["vendor"], fields["device"], fields["driver"], uuid, fields["size"],
                      fields["checksum"]) + payload

    payload = bytes(range(256)) * 16
    write("one_byte.bin", cache(b"\x5a"))
    write("valid.bin", cache(payload))
    write("header_only.bin", cache(b"")[:56])
    write("size_mismatch.bin", cache(payload, size=len(payload) + 1))
    flipped = bytearray(cache(payload))
    flipped[56 + 100] ^= 0x01
    write("flipped_byte.bin", bytes(flipped))
    write("changed_driver.bin", cache(payload, driver=(driver + 1) & 0xFFFFFFFF))
    bad_magic = bytearray(cache(payload))
    bad_magic[0:4] = b"PVVX"
    write("bad_magic.bin", bytes(bad_magic))
    trailing = cache(payload) + b"\x00"
    write("trailing_byte.bin", trailing)
    # Rejected by its size before anything is read, so its checksum need not be right.
    big = 64 * 1024 * 1024 + 1
    with open(os.path.join(folder, "over_limit.bin"), "wb") as out:
        out.write(header(vendor, device, driver, uuid, big, 0))
        out.truncate(56 + big)
    write("exact_limit_header.bin", header(vendor, device, driver, uuid, 0, BASIS))


if __name__ == "__main__":
    main()
