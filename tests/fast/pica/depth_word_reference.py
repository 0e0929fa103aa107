"""Reference D24 depth words: for each argument (a float32 bit pattern in hex) prints the encoded word
in decimal and, for that word, the decoded float32 bit pattern in hex. Single-precision products are
exact in a double and then rounded once to single, as the C++ code computes them."""
import math
import struct
import sys


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def bits_to_f32(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def f32_to_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def encode(depth):
    d = 0.0 if not depth > 0 else min(depth, 1.0)
    product = f32(d * 16777215.0)
    return int(math.floor(abs(product) + 0.5))  # lroundf: half away from zero


def decode(word):
    return f32_to_bits(f32(float(word & 0xFFFFFF) * bits_to_f32(0x33800001)))


for argument in sys.argv[1:]:
    word = encode(bits_to_f32(int(argument, 16)))
    print(f"{word} {decode(word):08x}")
