"""Reads one SPIR-V cache entry file and prints its fields as key=value lines."""
import struct
import sys

MASK = (1 << 64) - 1


def fnv1a(data, basis=0xCBF29CE484222325):
    value = basis
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & MASK
    return value


blob = open(sys.argv[1], "rb").read()
magic = blob[0:4]
version, stage, identity_length, source_length, word_count = struct.unpack_from("<5I", blob, 4)
payload_size, checksum = struct.unpack_from("<2Q", blob, 24)
payload = blob[40:]
identity = payload[:identity_length]
source = payload[identity_length:identity_length + source_length]
words = struct.unpack_from("<%dI" % word_count, payload, identity_length + source_length)
key = identity + b"/" + str(stage).encode()
name = "%x_%x.spvc" % (fnv1a(key + source), fnv1a(source + key, basis=0x100000001B3))
print("magic=" + magic.decode())
print("version=%d" % version)
print("stage=%d" % stage)
print("identity=" + identity.decode())
print("source_length=%d" % source_length)
print("word_count=%d" % word_count)
print("payload_size_ok=%d" % (payload_size == len(payload) == identity_length + source_length + 4 * word_count))
print("checksum_ok=%d" % (checksum == fnv1a(payload)))
print("first_word=%08x" % words[0])
print("name=" + name)
