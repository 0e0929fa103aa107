"""Independent reference for the world debug line vertices, in float32 with numpy.

Usage: world_debug_line_vertices_oracle.py <case.json>
The case holds "lines" ([from, to, color] each), "matrix" (16 column-major floats) and "offset" (2).
Prints one JSON list: per vertex [clipFrom (4), clipTo (4), color (4), corner (2)].
"""

import json
import sys

import numpy as np

case = json.load(open(sys.argv[1]))
m = np.array(case["matrix"], dtype=np.float32).reshape(4, 4).T  # rows of the column-major matrix
offset = np.array(case["offset"], dtype=np.float32)
eps = np.float32(0.000001)
corners = [(0, -1), (1, -1), (1, 1), (0, -1), (1, 1), (0, 1)]
out = []
with np.errstate(all="ignore"):
    for start, end, color in case["lines"][:16384]:
        cf = m @ np.array(start + [1.0], dtype=np.float32)
        ct = m @ np.array(end + [1.0], dtype=np.float32)
        if not (np.all(np.isfinite(cf)) and np.all(np.isfinite(ct))):
            continue
        df = cf[2] - eps * cf[3]
        dt = ct[2] - eps * ct[3]
        if df < 0 and dt < 0:
            continue
        if df < 0:
            cf = cf + (ct - cf) * (df / (df - dt))
        if dt < 0:
            ct = ct + (cf - ct) * (dt / (dt - df))
        if cf[3] <= 0 or ct[3] <= 0:
            continue

        def store(c):
            return [float(c[1] + c[3] * offset[0]), float(-c[0] + c[3] * offset[1]), float(c[2]), float(c[3])]

        for corner in corners:
            out.append([store(cf), store(ct), [float(v) for v in color], list(map(float, corner))])
print(json.dumps(out))
