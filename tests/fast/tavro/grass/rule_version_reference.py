"""Reference for the grass rule version: FNV-1a 64 over 8-byte little-endian words.

Arguments are name=value pairs (integers in decimal or 0x hex, floats as the hex of their 32-bit
pattern); "rect=a,b,c,d" may repeat, in list order. Prints the version in hex.
"""
import sys

BASIS = 0xCBF29CE484222325
PRIME = 0x100000001B3
RULE_FIELDS = ["RuleId", "Rgba8Hash", "Width", "Height", "MapperSlotMask", "Channel", "Wrap", "Invert",
               "InputBlack", "InputWhite", "ResponseExponent", "OutputBlack", "OutputWhite",
               "MaximumSlopeDegrees", "NormalOffset", "SampleScale", "SampleOffset"]
GENERATION_FIELDS = ["InstancesPerSquareMeter", "MinimumSpacing", "Seed", "IndividualRandomness",
                     "ClusterStrength", "ClusterScale", "ClusterCoverage", "BladeHeightMin", "BladeHeightMax",
                     "BladeWidthMin", "BladeWidthMax"]


def fnv_words(words):
    h = BASIS
    for word in words:
        for byte in word.to_bytes(8, "little"):
            h = ((h ^ byte) * PRIME) & 0xFFFFFFFFFFFFFFFF
    return h


def main():
    values, rects = {}, []
    for arg in sys.argv[1:]:
        name, value = arg.split("=", 1)
        if name == "rect":
            rects.append([int(part, 0) for part in value.split(",")])
        else:
            values[name] = int(value, 0)
    words = [values[name] for name in RULE_FIELDS] + [len(rects)]
    for rect in rects:
        words.extend(rect)
    words.extend(values[name] for name in GENERATION_FIELDS)
    version = fnv_words(words)
    print("%016x" % (version if version != 0 else 1))


main()
