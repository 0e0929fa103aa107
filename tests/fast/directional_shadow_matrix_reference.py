"""Product and inverse of two column-major 4x4 matrices in double precision.

Arguments: 32 numbers, a then b, each column-major. Prints a @ b, then the inverse of a (or "singular"),
each as 16 column-major numbers on one line.
"""
import sys

import numpy as np

values = list(map(float, sys.argv[1:33]))
a = np.array(values[:16]).reshape(4, 4).T
b = np.array(values[16:]).reshape(4, 4).T
print(" ".join(repr(v) for v in (a @ b).T.reshape(16)))
if abs(np.linalg.det(a)) < 1e-12:
    print("singular")
else:
    print(" ".join(repr(v) for v in np.linalg.inv(a).T.reshape(16)))
