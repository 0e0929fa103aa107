"""Exact Halton (2, 3) jitter: prints "x y" per frame for: <phase count> <frame>..."""
import sys
from fractions import Fraction


def radical_inverse(index, base):
    result, weight = Fraction(0), Fraction(1)
    while index > 0:
        weight /= base
        result += (index % base) * weight
        index //= base
    return result


phases = min(max(int(sys.argv[1]), 1), 256)
for frame in map(int, sys.argv[2:]):
    index = frame % phases + 1
    x = radical_inverse(index, 2) - Fraction(1, 2)
    y = radical_inverse(index, 3) - Fraction(1, 2)
    print(float(x), float(y))
