"""Clip position of a model matrix's origin, in double precision.

Arguments: flip_y (0 or 1), then 16 projection numbers (rows 0 to 3), 12 view numbers (rows 0 to 2)
and 12 model numbers (rows 0 to 2). Prints the clip position (x, -y when flipped, -z, w).
"""
import sys

import numpy as np

flip = int(sys.argv[1]) != 0
values = list(map(float, sys.argv[2:42]))
p = np.array(values[:16]).reshape(4, 4)
v = np.identity(4)
v[:3, :] = np.array(values[16:28]).reshape(3, 4)
w = np.identity(4)
w[:3, :] = np.array(values[28:40]).reshape(3, 4)
c = p @ (v @ np.array([w[0, 3], w[1, 3], w[2, 3], 1.0]))
print(" ".join(repr(x) for x in (c[0], -c[1] if flip else c[1], -c[2], c[3])))
