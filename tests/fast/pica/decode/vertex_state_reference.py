"""Inverse view and inverse clip matrices of a PICA draw in double precision.

Arguments: flip_viewport (0 or 1), then 16 projection numbers (rows 0 to 3) and 12 view numbers
(rows 0 to 2). Prints the inverse of the view matrix, then the inverse of P @ V with P's depth row
(and, when flipped, its y row) negated, each as 16 column-major numbers on one line.
"""
import sys

import numpy as np

flip = int(sys.argv[1]) != 0
values = list(map(float, sys.argv[2:30]))
p = np.array(values[:16]).reshape(4, 4)
v = np.identity(4)
v[:3, :] = np.array(values[16:]).reshape(3, 4)
p[2, :] *= -1.0
if flip:
    p[1, :] *= -1.0
print(" ".join(repr(x) for x in np.linalg.inv(v).T.reshape(16)))
print(" ".join(repr(x) for x in np.linalg.inv(p @ v).T.reshape(16)))
