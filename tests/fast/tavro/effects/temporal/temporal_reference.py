"""Double-precision reference of the temporal path.

Arguments: input.json output.json. Input: {"inverses": [16 floats column-major, ...],
"motions": [{"uv", "depth", "current", "previous", "eye", "forward"}, ...]}, matrices column-major.
Output: {"inverses": [16 floats or null], "motions": [[du, dv] or null]}.
"""
import json
import sys

import numpy as np


def matrix(values):
    return np.array(values, dtype=np.float64).reshape(4, 4).T


def inverse(values):
    m = matrix(values)
    if abs(np.linalg.det(m)) < 1e-12:
        return None
    return list(np.linalg.inv(m).T.reshape(16))


def motion(case):
    inv = np.linalg.inv(matrix(case["current"]))
    prev = matrix(case["previous"])
    uv = np.array(case["uv"])
    eye = np.array(case["eye"])
    forward = np.array(case["forward"])
    p = inv @ np.array([uv[0] * 2 - 1, uv[1] * 2 - 1, 1.0, 1.0])
    far = p[:3] / p[3]
    ray = far - eye
    projected = ray @ forward
    if projected <= 1e-7:
        return None
    world = eye + ray * case["depth"] / projected
    q = prev @ np.append(world, 1.0)
    if q[3] <= 1e-7:
        return None
    previous_uv = q[:2] / q[3] * 0.5 + 0.5
    if (previous_uv < 0).any() or (previous_uv > 1).any():
        return None
    return list(previous_uv - uv)


with open(sys.argv[1]) as f:
    data = json.load(f)
result = {"inverses": [inverse(m) for m in data["inverses"]], "motions": [motion(c) for c in data["motions"]]}
with open(sys.argv[2], "w") as f:
    json.dump(result, f)
