"""Reference for the grass placement request versions: FNV-1a 64 over little-endian bytes.

  source  name=value ...  the source version; floats as the hex of their 32-bit pattern, transform as
                          16 comma-separated patterns; overlays=none or the coverable version
  world   meshKey meshHash geometry placementVersion texture ruleId slot
  version geometryVersion ruleVersion cullingClusterSize-pattern
Prints the value in hex.
"""
import struct
import sys

BASIS = 0xCBF29CE484222325
PRIME = 0x100000001B3
MASK = 0xFFFFFFFFFFFFFFFF


def fnv(data, h=BASIS):
    for byte in data:
        h = ((h ^ byte) * PRIME) & MASK
    return h


def u(value, size):
    return (value & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def nonzero(h):
    return h if h != 0 else 1


def source(values):
    data = u(values["geometry"], 8) + u(values["placementVersion"], 8) + u(values["texture"], 8)
    data += u(values["ruleId"], 4) + u(values["sourceVersion"], 8) + u(values["ruleVersion"], 8)
    data += u(values["cullingClusterSize"], 4)
    for pattern in values["transform"].split(","):
        data += u(int(pattern, 0), 4)
    data += u(values["identity"], 1) + u(values["normalOffset"], 4) + u(values["heightScale"], 4)
    extent = struct.unpack("<f", u(values["midrangeCellExtent"], 4))[0]
    if extent != 0.0:
        data += u(values["midrangeCellExtent"], 4)
    if values["midrangeAdaptive"]:
        data += b"\x01" + u(values["midrangeAdaptiveCapacity"], 4)
    data += u(values["wrapU"], 1) + u(values["wrapV"], 1) + u(values["colorVersion"], 8)
    data += u(values["maskTexture"], 8) + u(values["colorTexture"], 8)
    if values["overlays"] != "none":
        data += u(int(values["overlays"], 0), 8)
    return nonzero(fnv(data))


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "source":
        values = {}
        for arg in args:
            name, value = arg.split("=", 1)
            values[name] = value if name in ("transform", "overlays") else int(value, 0)
        print("%016x" % source(values))
    elif mode == "world":
        mesh_key, mesh_hash, geometry, version, texture, rule, slot = (int(a, 0) for a in args)
        data = u(mesh_key if mesh_key != 0 else mesh_hash, 8) + u(geometry, 8) + u(version, 8) + u(texture, 8)
        data += u(rule, 4) + u(slot, 1)
        print("%016x" % nonzero(fnv(data)))
    elif mode == "version":
        geometry_version, rule_version, cell = (int(a, 0) for a in args)
        v = geometry_version ^ rule_version
        print("%016x" % (v ^ ((cell + 0x9E3779B97F4A7C15 + (v << 6) + (v >> 2)) & MASK)))


if __name__ == "__main__":
    main()
