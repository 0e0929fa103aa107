"""Gauss-Legendre nodes and weights on [-1, 1] from numpy.

Argument: the largest point count. Prints, for n = 1 .. largest, one line "n node_0 .. node_n-1" and
one line "n weight_0 .. weight_n-1", nodes ascending.
"""
import sys

import numpy

largest = int(sys.argv[1])
for n in range(1, largest + 1):
    nodes, weights = numpy.polynomial.legendre.leggauss(n)
    print(n, " ".join(repr(float(v)) for v in nodes))
    print(n, " ".join(repr(float(v)) for v in weights))
