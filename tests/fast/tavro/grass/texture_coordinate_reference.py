"""The grass texture-coordinate transform of the text route in single precision, and where it maps
the unit quad's corners. Arguments: s o c10.x c10.y c10.z c10.w c11.x c11.y c11.z c11.w (floats).
Prints the six coefficients, then the four mapped corners (u v), each as %.9g."""

import sys

import numpy as np

f = np.float32
s, o, a0, a1, a2, a3, b0, b1, b2, b3 = (f(x) for x in sys.argv[1:11])
m = [a0 * s, a1 * s, (a2 + a3) * o, -b0 * s, -b1 * s, f(1) - (b2 + b3) * o]
print(" ".join("%.9g" % v for v in m))
for u, v in ((0, 0), (1, 0), (1, 1), (0, 1)):
    u, v = f(u), f(v)
    print("%.9g %.9g" % (m[0] * u + m[1] * v + m[2], m[3] * u + m[4] * v + m[5]))
