"""Checks a view inverse in double precision.

Arguments: 16 numbers of the column-major world-to-view matrix, then 9 numbers of the inverse's rows.
Prints the largest deviation of (upper-left 3 x 3) x inverse from the identity.
"""
import sys

import numpy as np

values = list(map(float, sys.argv[1:26]))
matrix = np.array(values[:16]).reshape(4, 4).T[:3, :3]
inverse = np.array(values[16:25]).reshape(3, 3)
print(repr(float(np.max(np.abs(matrix @ inverse - np.eye(3))))))
