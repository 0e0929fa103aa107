"""Reference for the shadow direction and bounds transforms, in double precision.

Reads a JSON list of cases from the file named by the first argument; each case has a 16-number
column-major "matrix", a "direction" and a box "min"/"max". Prints, per case, the unit world direction
(or zeros), the enclosing box of the eight transformed corners and the camera-basis direction for
"eye"/"target".
"""
import json
import sys

import numpy as np


def unit(v, minimum=1e-5):
    n = np.linalg.norm(v)
    if not np.isfinite(n) or n <= minimum:
        return None
    return v / n


cases = json.load(open(sys.argv[1]))
out = []
for case in cases:
    m = np.array(case["matrix"], dtype=float).reshape(4, 4).T
    d = np.array(case["direction"], dtype=float)
    w = unit(m[:3, :3] @ d)
    corners = []
    lo, hi = case["min"], case["max"]
    for i in range(8):
        p = np.array([hi[0] if i & 1 else lo[0], hi[1] if i & 2 else lo[1], hi[2] if i & 4 else lo[2], 1.0])
        corners.append((m @ p)[:3])
    corners = np.array(corners)
    eye = np.array(case["eye"], dtype=float)
    target = np.array(case["target"], dtype=float)
    forward = unit(target - eye)
    camera = None
    if forward is not None:
        right = unit(np.cross(forward, [0.0, 1.0, 0.0]))
        if right is not None:
            up = unit(np.cross(right, forward))
            if up is not None:
                camera = unit(d[0] * right + d[1] * up - d[2] * forward)
    out.append({
        "world": [0.0, 0.0, 0.0] if w is None else w.tolist(),
        "min": corners.min(axis=0).tolist(),
        "max": corners.max(axis=0).tolist(),
        "camera": [0.0, 0.0, 0.0] if camera is None else camera.tolist(),
    })
print(json.dumps(out))
