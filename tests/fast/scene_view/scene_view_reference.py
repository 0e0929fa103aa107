"""World-to-clip of a perspective camera, in double precision.

Arguments: left right bottom top near far eye_x eye_y eye_z target_x target_y target_z.
Prints the 16 elements of projection @ view in column-major order on one line.
"""
import sys

import numpy as np

l, r, b, t, n, f = map(float, sys.argv[1:7])
eye = np.array(list(map(float, sys.argv[7:10])))
target = np.array(list(map(float, sys.argv[10:13])))

projection = np.zeros((4, 4))
projection[0, 0] = 2 * n / (r - l)
projection[1, 1] = 2 * n / (t - b)
projection[0, 2] = (r + l) / (r - l)
projection[1, 2] = (t + b) / (t - b)
projection[2, 2] = f / (n - f)
projection[3, 2] = -1
projection[2, 3] = n * f / (n - f)

forward = (target - eye) / np.linalg.norm(target - eye)
side = np.cross(forward, [0.0, 1.0, 0.0])
side /= np.linalg.norm(side)
up = np.cross(side, forward)
view = np.identity(4)
view[0, :3], view[0, 3] = side, -side @ eye
view[1, :3], view[1, 3] = up, -up @ eye
view[2, :3], view[2, 3] = -forward, forward @ eye

print(" ".join(repr(v) for v in (projection @ view).flatten(order="F")))
