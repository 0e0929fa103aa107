"""Reference for the hashes of a grass overlay set.

Arguments: "source=<geometryVersion>,<worldSpace 0|1>,<16 matrix floats>" once, then
"overlay=<anchor key>,<geometryVersion>,<alpha version>,<worldSpace 0|1>,<canCover 0|1>,<16 floats>"
per overlay in ascending instance-key order (integers decimal or 0x hex). Prints the source signature,
the version and the coverable version in hex, one line.
"""
import struct
import sys

MASK = 0xFFFFFFFFFFFFFFFF
SEED = 0x629C6F72CF9ED05


def hc(seed, value):
    return (seed ^ ((value + 0x9E3779B97F4A7C15 + ((seed << 6) & MASK) + (seed >> 2)) & MASK)) & MASK


def bits(text):
    return struct.unpack("<I", struct.pack("<f", float(text)))[0]


def with_transform(seed, world_space, matrix):
    seed = hc(seed, 1 if world_space else 0)
    for element in matrix:
        seed = hc(seed, bits(element))
    return seed


def main():
    signature = None
    version = coverable = None
    for arg in sys.argv[1:]:
        name, value = arg.split("=", 1)
        fields = value.split(",")
        if name == "source":
            signature = with_transform(hc(SEED, int(fields[0], 0)), fields[1] == "1", fields[2:18])
            version = coverable = signature
        else:
            f = int(fields[0], 0)
            f = hc(f, int(fields[1], 0))
            f = hc(f, int(fields[2], 0))
            f = with_transform(f, fields[3] == "1", fields[5:21])
            version = hc(version, f)
            if fields[4] == "1":
                coverable = hc(coverable, f)
    print("%016x %016x %016x" % (signature, version or 1, coverable or 1))


main()
