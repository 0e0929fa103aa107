#!/usr/bin/env python3
"""Reference hashes of the grass geometry registry for one fixture draw.

The draw: four vertices of stride 12 (signed 16-bit x, y, z at offset 0, signed 16-bit u, v at offset 6),
an identity texture-coordinate transform, the 8-bit index list given on the command line, list topology,
no alpha stream. Arguments: <vertex bytes hex> <index bytes hex> <content hash>. Prints
  combined <combined content version>
  dynamic <dynamic geometry id>
  position <position hash>
"""

import struct
import sys

MASK = (1 << 64) - 1
GEOMETRY_BASIS = 0x14650fb0739d0383
STANDARD_BASIS = 0xcbf29ce484222325


def fnv1a(data, basis):
    h = basis
    for byte in data:
        h = ((h ^ byte) * 0x100000001b3) & MASK
    return h


def nonzero(value):
    return 1 if value == 0 else value


def main():
    vertices = bytes.fromhex(sys.argv[1])
    indices = bytes.fromhex(sys.argv[2])
    content_hash = int(sys.argv[3], 0)
    position_layout = struct.pack("<IBBH", 12, 2, 3, 0)
    texcoord_layout = struct.pack("<IBBH", 12, 2, 2, 6)
    shape = (position_layout + struct.pack("<Q", len(vertices)) + texcoord_layout + struct.pack("<Q", len(vertices)) +
             struct.pack("<Q", len(indices)) + struct.pack("<BBiIB", 1, 0, 0, 0, 0))
    content = nonzero(fnv1a(shape, GEOMETRY_BASIS))
    transform = fnv1a(struct.pack("<6f", 1, 0, 0, 0, 1, 0), STANDARD_BASIS)
    combined = nonzero(fnv1a(struct.pack("<QQQ", content_hash, content, transform), GEOMETRY_BASIS))
    # Texture coordinates share the position bytes, so they are hashed once.
    dynamic = nonzero(fnv1a(struct.pack("<Q", content) + vertices + indices, GEOMETRY_BASIS))
    position = bytearray()
    count = len(vertices) // 12
    for index in indices[: len(indices) // 3 * 3]:
        assert index < count
        x, y, z = struct.unpack_from("<3h", vertices, index * 12)
        position += struct.pack("<I3f", index, x, y, z)
    print("combined %016x" % combined)
    print("dynamic %016x" % dynamic)
    print("position %016x" % fnv1a(bytes(position), GEOMETRY_BASIS))


if __name__ == "__main__":
    main()
