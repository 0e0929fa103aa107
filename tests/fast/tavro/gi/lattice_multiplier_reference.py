"""Golden-ratio lattice multipliers by brute force.

Argument: the largest n. Prints one line per n = 1 .. largest: n and the integer in 1 .. n - 1 coprime
with n that lies nearest to n * 0.6180339887498949 (the smaller one at equal distance), or 1 when none.
"""
import math
import sys

largest = int(sys.argv[1])
for n in range(1, largest + 1):
    a = n * 0.6180339887498949
    best = None
    for c in range(1, n):
        if math.gcd(c, n) != 1:
            continue
        key = (abs(c - a), c)
        if best is None or key < best:
            best = key
    print(n, 1 if best is None else best[1])
