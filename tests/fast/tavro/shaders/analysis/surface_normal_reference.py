"""View-space surface normal of the vertex surface shader, in double precision.

Arguments: 9 model numbers (rows of the 3 x 3 linear part), 9 view numbers (rows) and 3 normal
numbers. Each matrix transforms the normal by its inverse transpose, or by itself when singular
(|det| <= 1e-20); the result is normalised (zero when its squared length is at most 1e-20).
"""
import sys

import numpy as np

values = list(map(float, sys.argv[1:22]))
model = np.array(values[:9]).reshape(3, 3)
view = np.array(values[9:18]).reshape(3, 3)
normal = np.array(values[18:21])


def transform(m, n):
    if abs(np.linalg.det(m)) > 1e-20:
        return np.linalg.inv(m).T @ n
    return m @ n


n = transform(view, transform(model, normal))
length2 = n @ n
print(" ".join(repr(x) for x in (n / np.sqrt(length2) if length2 > 1e-20 else np.zeros(3))))
