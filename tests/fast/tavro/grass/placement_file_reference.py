"""Independent reader of grass placement cache files ("GRCACHE1").

  parse FILE                 prints "ok <source> <rule> <count> ..." or "bad <reason>"
  one-cluster OUT SOURCE RULE   writes a file of one anchor in one cluster under the key
  variant NAME IN OUT        writes a changed copy of IN; NAME is longer, shorter, anchor-size-40,
                             flip-payload, flip-count, flip-counter, flip-padding, cut-N (keep N bytes),
                             midrange-10001, weight, childless-node, visibility-order; the last four
                             give the file a correct checksum again
"""
import struct
import sys

BASIS = 0xCBF29CE484222325
PRIME = 0x100000001B3
MASK = 0xFFFFFFFFFFFFFFFF
SIZES = [48, 16, 32, 4, 36, 4, 44, 4, 4, 36, 32, 12, 64]
HEADER = 224


def mix_range(h, data):
    """Whole little-endian words first, then the tail byte by byte."""
    full = len(data) - len(data) % 8
    for (word,) in struct.iter_unpack("<Q", data[:full]):
        h = ((h ^ word) * PRIME) & MASK
    for byte in data[full:]:
        h = ((h ^ byte) * PRIME) & MASK
    return h


def checksum(data):
    h = mix_range(BASIS, data[48:100])
    h = mix_range(h, data[104:208])
    h = mix_range(h, data[208:220])
    at = HEADER
    for i, size in enumerate(SIZES):
        count = struct.unpack_from("<Q", data, 104 + 8 * i)[0]
        h = mix_range(h, data[at:at + count * size])
        at += count * size
    return h


def parse(data):
    if len(data) < HEADER:
        return "bad short"
    if data[0:8] != b"GRCACHE1":
        return "bad magic"
    version, bom = struct.unpack_from("<II", data, 8)
    if version != 1 or data[12:16] != b"\x04\x03\x02\x01" or bom != 0x01020304:
        return "bad version"
    source, rule, payload, stored = struct.unpack_from("<QQQQ", data, 16)
    if payload != len(data) - HEADER:
        return "bad payload size"
    sizes = struct.unpack_from("<13I", data, 48)
    counts = struct.unpack_from("<13Q", data, 104)
    if list(sizes) != SIZES:
        return "bad sizes"
    if sum(c * s for c, s in zip(counts, SIZES)) != payload:
        return "bad counts"
    if checksum(data) != stored:
        return "bad checksum"
    counters = struct.unpack_from("<3I", data, 208)
    return "ok %016x %016x %s %s" % (source, rule, " ".join(map(str, counts)), " ".join(map(str, counters)))


def array_offset(data, index):
    at = HEADER
    for i in range(index):
        at += struct.unpack_from("<Q", data, 104 + 8 * i)[0] * SIZES[i]
    return at, struct.unpack_from("<Q", data, 104 + 8 * index)[0]


def rechecksum(data):
    struct.pack_into("<Q", data, 40, checksum(data))


def variant(name, data):
    if name == "longer":
        data += b"\x00"
    elif name == "shorter":
        del data[-1]
    elif name == "anchor-size-40":
        struct.pack_into("<I", data, 48, 40)
    elif name == "flip-payload":
        data[HEADER + 5] ^= 0x10
    elif name == "flip-count":
        struct.pack_into("<Q", data, 104 + 8 * 3, struct.unpack_from("<Q", data, 104 + 8 * 3)[0] ^ 1)
    elif name == "flip-counter":
        data[212] ^= 0x01
    elif name == "flip-padding":
        data[101] ^= 0xFF
        data[222] ^= 0xFF
    elif name.startswith("cut-"):
        del data[int(name[4:]):]
    elif name == "midrange-10001":
        at, count = array_offset(data, 6)
        assert count > 0
        struct.pack_into("<I", data, at + 4, 10001)
        rechecksum(data)
    elif name == "weight":
        at, count = array_offset(data, 11)
        assert count > 0
        struct.pack_into("<f", data, at + 8, 1.0000001)
        rechecksum(data)
    elif name == "childless-node":
        at, count = array_offset(data, 4)
        interior = [i for i in range(count) if struct.unpack_from("<I", data, at + 36 * i + 24)[0] == 0]
        assert interior
        last = interior[-1]
        struct.pack_into("<I", data, at + 36 * last + 28, last + 1)
        rechecksum(data)
    elif name == "visibility-order":
        clusters, count = array_offset(data, 2)
        culling, _ = array_offset(data, 1)
        for i in range(count):
            first, n = struct.unpack_from("<II", data, clusters + 32 * i)
            if n >= 2:
                struct.pack_into("<f", data, culling + 16 * first + 12, 2.0)
                struct.pack_into("<f", data, culling + 16 * (first + 1) + 12, 1.0)
                break
        else:
            raise AssertionError("no cluster of two anchors")
        rechecksum(data)
    else:
        raise SystemExit("unknown variant " + name)
    return data


def make(arrays, key, counters=(0, 0, 0)):
    payload = b"".join(arrays)
    counts = [len(a) // s for a, s in zip(arrays, SIZES)]
    data = bytearray(HEADER)
    data[0:8] = b"GRCACHE1"
    struct.pack_into("<IIQQQQ", data, 8, 1, 0x01020304, key[0], key[1], len(payload), 0)
    struct.pack_into("<13I", data, 48, *SIZES)
    struct.pack_into("<13Q", data, 104, *counts)
    struct.pack_into("<3I", data, 208, *counters)
    data += payload
    rechecksum(data)
    return data


def one_cluster(key):
    anchor = struct.pack("<6f4IQ", 0, 0, 0, 1.0, 0.5, 0.0, 0, 0, 7, 0, 0)
    culling = struct.pack("<4f", 0, 0, 0, 0.5)
    cluster = struct.pack("<2I6f", 0, 1, 0, 0, 0, 1.0, 1.0, 0.5)
    order = struct.pack("<I", 0)
    node = struct.pack("<5f3If", 0, 0, 0, 1.0, 1.0, 0, 1, 1, 0.5)
    return make([anchor, culling, cluster, order, node] + [b""] * 8, key)


def main():
    if sys.argv[1] == "one-cluster":
        with open(sys.argv[2], "wb") as f:
            f.write(one_cluster((int(sys.argv[3], 0), int(sys.argv[4], 0))))
    elif sys.argv[1] == "parse":
        with open(sys.argv[2], "rb") as f:
            print(parse(f.read()))
    else:
        with open(sys.argv[3], "rb") as f:
            data = bytearray(f.read())
        with open(sys.argv[4], "wb") as f:
            f.write(variant(sys.argv[2], data))


if __name__ == "__main__":
    main()
