#!/usr/bin/env python3
"""Reads and rewrites savestate files on their own, without the program.

  state_file.py show FILE           prints the header, the checksum result and the identity members
                                    as one JSON object
  state_file.py settings FILE       prints the stored settings block ("host_settings") as JSON with
                                    its keys in stored order, or null when there is none
  state_file.py drop FILE OUT KEY   writes OUT without the document's root member KEY
  state_file.py cut-sources FILE OUT
                                    writes OUT with one of the DSP section's sources removed
  state_file.py set-settings FILE OUT JSON
                                    writes OUT with JSON (an object) as its settings block

Exit status 1 with a message on standard error when FILE is not a readable state.
"""

import json
import os
import struct
import subprocess
import sys
import tempfile

import msgpack

MAGIC = b"TAVROSV\0"
HEADER = struct.Struct("<8sIIQQQ")  # magic, encoding, header size, payload size, checksum, document size
ZSTD_MESSAGEPACK = 2
PARTS = ("process", "ctr_host", "pica_frontend", "pica_submission", "dsp_hle")


def fnv1a64(data):
    value = 0xCBF29CE484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


def decompress(payload):
    return subprocess.run(["zstd", "-q", "-d", "-c"], input=payload, stdout=subprocess.PIPE, check=True).stdout


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER.size:
        sys.exit("state file is shorter than its header")
    magic, encoding, header_size, payload_size, checksum, document_size = HEADER.unpack_from(data)
    payload = data[header_size:header_size + payload_size]
    if magic != MAGIC or len(payload) != payload_size:
        sys.exit("not a state file")
    header = {"encoding": encoding, "header_size": header_size, "payload_size": payload_size,
              "document_size": document_size, "checksum_ok": fnv1a64(payload) == checksum}
    raw = decompress(payload) if encoding == ZSTD_MESSAGEPACK else payload
    if len(raw) != document_size:
        sys.exit("document size does not match the header")
    return header, msgpack.unpackb(raw, raw=False, strict_map_key=False)


def compress(raw):
    """One zstd frame that records its content size, as the program's reader requires: the tool
    writes it only for a file, not for standard input."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "document")
        with open(path, "wb") as f:
            f.write(raw)
        return subprocess.run(["zstd", "-q", "-3", "-c", path], stdout=subprocess.PIPE, check=True).stdout


def write(path, document):
    raw = msgpack.packb(document, use_bin_type=True)
    payload = compress(raw)
    with open(path, "wb") as f:
        f.write(HEADER.pack(MAGIC, ZSTD_MESSAGEPACK, HEADER.size, len(payload), fnv1a64(payload), len(raw)))
        f.write(payload)


def show(path):
    header, document = read(path)
    runtime = document.get("runtime", {})
    framebuffers = runtime.get("native_pica_guest_framebuffers")
    summary = {
        "header": header,
        "format": document.get("format"),
        "runtime_state_abi": document.get("compatibility", {}).get("runtime_state_abi"),
        "part_formats": {key: document.get(key, {}).get("schema" if key == "dsp_hle" else "format") for key in PARTS},
        "frame_count": runtime.get("frame_count"),
        "guest_framebuffers": None if framebuffers is None else [
            {"keys": sorted(target.keys()),
             "has_pixels": any(isinstance(value, (bytes, bytearray)) for value in target.values())}
            for target in framebuffers.get("targets", [])],
    }
    print(json.dumps(summary, sort_keys=True))


def main(argv):
    if len(argv) == 3 and argv[1] == "show":
        show(argv[2])
    elif len(argv) == 3 and argv[1] == "settings":
        _, document = read(argv[2])
        print(json.dumps(document.get("host_settings"), ensure_ascii=False))
    elif len(argv) == 5 and argv[1] == "drop":
        _, document = read(argv[2])
        document.pop(argv[4], None)
        write(argv[3], document)
    elif len(argv) == 4 and argv[1] == "cut-sources":
        _, document = read(argv[2])
        document["dsp_hle"]["sources"].pop()
        write(argv[3], document)
    elif len(argv) == 5 and argv[1] == "set-settings":
        _, document = read(argv[2])
        document["host_settings"] = json.loads(argv[4])
        write(argv[3], document)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
