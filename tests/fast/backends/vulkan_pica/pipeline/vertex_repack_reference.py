#!/usr/bin/env python3
"""Independent repacker of PICA vertex streams into four-float attributes.

Reads a JSON list of cases (streams with hex bytes, attributes) from the file named by the first argument
and prints, per case, the packed streams in layout order as a JSON list of {binding, stride, bytes (hex)}.
Only valid cases are given.
"""

import json
import struct
import sys

FORMATS = {0: ("<b", 1), 1: ("<B", 1), 2: ("<h", 2), 3: ("<f", 4)}


def repack(case):
    streams = case["streams"]
    attributes = case["attributes"]
    result = []
    for stream in streams:
        mine = sorted((a for a in attributes if a["binding"] == stream["binding"]), key=lambda a: a["location"])
        if not mine:
            continue
        data = bytes.fromhex(stream["bytes"])
        stride = stream["stride"]
        packed = bytearray()
        for vertex in range(len(data) // stride):
            for attribute in mine:
                code, size = FORMATS[attribute["format"]]
                values = [0.0, 0.0, 0.0, 1.0]
                for c in range(attribute["components"]):
                    at = vertex * stride + attribute["offset"] + c * size
                    values[c] = float(struct.unpack_from(code, data, at)[0])
                packed += struct.pack("<4f", *values)
        result.append({"binding": stream["binding"], "stride": 16 * len(mine), "bytes": packed.hex()})
    return result


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        cases = json.load(source)
    json.dump([repack(case) for case in cases], sys.stdout)


if __name__ == "__main__":
    main()
