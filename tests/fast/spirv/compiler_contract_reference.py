"""Prints the compiler contract for the given module files, or nothing when one is empty or unreadable."""
import sys

MASK = (1 << 64) - 1


def identity(path):
    data = open(path, "rb").read()
    if not data:
        raise ValueError("empty")
    fnv, mix = 0xCBF29CE484222325, 0x100000001B3
    for byte in data:
        fnv = ((fnv ^ byte) * 0x100000001B3) & MASK
        mix = ((mix + byte) * 0x9E3779B185EBCA87) & MASK
    return "%x:%x:%x" % (fnv, mix, len(data))


try:
    identities = sorted(set(identity(path) for path in sys.argv[1:]))
except (OSError, ValueError):
    sys.exit(0)
print("/".join(["shaderc/vulkan1.1/performance/main/v1"] + identities))
