"""The 68-byte CPU blade instance of one anchor, for the blade instance tests.

Usage: blade_instance_reference.py x y z height half_width phase axis_word normal_word seed color
surface_reference bend_x bend_z. Prints the record in hex.
"""
import struct
import sys

import numpy as np

f32 = np.float32


def snorm16(half):
    value = half & 0xFFFF
    if value >= 0x8000:
        value -= 0x10000
    return max(f32(-1.0), f32(value) / f32(32767.0))


def stable(seed):
    seed &= 0xFFFFFFFF
    seed ^= seed >> 16
    seed = (seed * 0x7FEB352D) & 0xFFFFFFFF
    seed ^= seed >> 15
    seed = (seed * 0x846CA68B) & 0xFFFFFFFF
    seed ^= seed >> 16
    return f32(seed >> 8) * f32(2.0 ** -24)


def normal(word):
    u = snorm16(word)
    v = snorm16(word >> 16)
    z = f32(f32(1.0) - abs(u)) - abs(v)
    t = max(f32(0.0), -z)
    u = u - t if u >= 0 else u + t
    v = v - t if v >= 0 else v + t
    length = np.sqrt(f32(f32(u * u) + f32(v * v)) + f32(z * z))
    return [u / length, v / length, z / length]


def main():
    a = sys.argv[1:]
    x, y, z, height, half_width, phase = (f32(float(v)) for v in a[0:6])
    axis_word, normal_word, seed, color, reference = (int(v, 0) for v in a[6:11])
    bend = [f32(float(a[11])), f32(float(a[12]))]
    floats = [x, y, z, height, bend[0], bend[1], half_width, phase,
              snorm16(axis_word), snorm16(axis_word >> 16)] + normal(normal_word) + [stable(seed)]
    record = struct.pack("<14f", *[float(v) for v in floats]) + struct.pack("<IQ", color, reference)
    assert len(record) == 68
    print(record.hex())


main()
