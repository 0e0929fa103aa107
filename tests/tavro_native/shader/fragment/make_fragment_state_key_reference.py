#!/usr/bin/env python3
"""Prints the fragment state keys of the two fixed packets of tavro_pica_fragment_state_key_test.cpp
(FixedPacketKeysAreStable), computed from the key's steps without the C++ code. Run it and paste the
constants when a packet of that test changes."""

MASK = (1 << 64) - 1
PRIME = 0x100000001B3
MIX = 0x9FFAAC085635BC91
BASIS = 0xC17AF2BA7DD23F4D
STAGE_BASES = [0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8]
SPECIALIZED, PARAMETRIC = 0, 1


def fnv_byte(h, byte):
    return ((h ^ byte) * PRIME) & MASK


def fnv_word(h, word):
    for shift in (0, 8, 16, 24):
        h = fnv_byte(h, (word >> shift) & 0xFF)
    return h


def mix(h, value):
    return ((h ^ value) * MIX) & MASK


def lighting_enabled(r):
    return (r[0x08F] & 1) == 1 and (r[0x1C6] & 1) == 0


def procedural_texture_used(r):
    if (r[0x080] >> 10) & 1 == 0:
        return False
    for base in STAGE_BASES:
        for shift in (0, 4, 8, 16, 20, 24):
            if (r[base] >> shift) & 0xF == 6:
                return True
    return False  # both packets leave lighting off, so the shadow input never applies


def key(r, luts, tev_mode, raster_depth):
    h = BASIS
    h = fnv_word(h, r[0x080])
    h = fnv_word(h, tev_mode)
    if raster_depth:
        for byte in (0x53, 0x41, 0x52, 0x5A):
            h = fnv_byte(h, byte)
    h = fnv_word(h, r[0x08F])
    assert not lighting_enabled(r), "the model has no lighting structural key"
    h = fnv_word(h, r[0x0E0])
    h = mix(h, r[0x104] & 0x71)
    h = mix(h, r[0x100] & 3)
    for base in STAGE_BASES:
        for word in (0, 1, 2, 4):  # source, operand, operation, scale; not the constant colour
            h = fnv_word(h, r[base + word])
    h = mix(h, luts["texture0_type"])
    if not procedural_texture_used(r):
        return h
    for n in range(0x0A8, 0x0AE):
        h = fnv_word(h, r[n])
    for table in ("noise", "color_map", "alpha_map", "color", "color_difference"):
        for word in luts[table]:
            h = fnv_word(h, word)
    return h


def table(length, seed):
    return [((k + 1) * 0x9E3779B1 ^ seed) & 0xFFFFFFFF for k in range(length)]


def packet_a():
    """Stage 0 modulates texture 0 with the primary colour, alpha test "greater" with reference 0x80;
    raster depth under the specialised mode."""
    r = [0] * 0x300
    r[0x080] = 1
    r[0x0C0] = 0x00030003
    r[0x0C2] = 0x00010001
    r[0x0C3] = 0x11223344  # constant colour: not hashed
    r[0x104] = 0x00008061
    return key(r, {"texture0_type": 0}, SPECIALIZED, True)


def packet_b():
    """Parametric; stage 1 reads the procedural texture, so its registers and tables are hashed;
    lighting off although other bits of its enable register are set."""
    r = [0] * 0x300
    r[0x080] = 0x00000401
    r[0x08F] = 0x0000FFFE
    r[0x0E0] = 0x00000F00
    r[0x100] = 0x00E40003
    r[0x104] = 0x0000C0F3
    r[0x0C0] = 0x00030003
    r[0x0C8] = 0x00F600F6
    r[0x0C9] = 0x00000321
    r[0x0CA] = 0x00080008
    r[0x0CC] = 0x00010002
    r[0x0F4] = 0x00020001
    for n in range(0x0A8, 0x0AE):
        r[n] = 0x01010101 * (n - 0x0A7)
    luts = {
        "texture0_type": 3,
        "noise": table(128, 0x1111),
        "color_map": table(128, 0x2222),
        "alpha_map": table(128, 0x3333),
        "color": table(256, 0x4444),
        "color_difference": table(256, 0x5555),
    }
    return key(r, luts, PARAMETRIC, False)


if __name__ == "__main__":
    print("packet A 0x%016X" % packet_a())
    print("packet B 0x%016X" % packet_b())
