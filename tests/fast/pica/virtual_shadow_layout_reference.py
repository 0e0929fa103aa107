"""Reference for the directional shadow clipmap layout, in double precision.

Reads a JSON list of {"center", "direction", "extent"} from the file named by the first argument and
prints, per case, the column-major light matrix, the camera in light space and the level origins.
"""
import json
import math
import sys

import numpy as np

out = []
for case in json.load(open(sys.argv[1])):
    c = np.array(case["center"], dtype=float)
    d = np.array(case["direction"], dtype=float)
    d = d / np.linalg.norm(d)
    up0 = np.array([0.0, 1.0, 0.0]) if abs(d[1]) < 0.98 else np.array([0.0, 0.0, 1.0])
    right = np.cross(up0, d)
    right /= np.linalg.norm(right)
    up = np.cross(d, right)
    extent = case["extent"]
    r = max(65536.0, 4.0 * extent)
    s = 1.0 / (2.0 * r)
    q = float(d @ c) / r
    z0 = math.copysign(math.floor(abs(q) + 0.5), q) * r * s + 0.5
    m = [right[0], up[0], -d[0] * s, 0.0, right[1], up[1], -d[1] * s, 0.0,
         right[2], up[2], -d[2] * s, 0.0, 0.0, 0.0, z0, 1.0]
    camera = [float(c @ right), float(c @ up), float(-(d @ c) * s + z0)]
    levels = []
    size = 64.0
    for i in range(10):
        levels.append([math.floor(camera[0] / size) - 4, math.floor(camera[1] / size) - 4, size])
        if 3.0 * size >= extent:
            break
        size *= 2.0
    out.append({"matrix": m, "camera": camera, "levels": levels})
print(json.dumps(out))
