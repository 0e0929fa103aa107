"""Double-precision reference of the perspective resolution from a sampled view.

Arguments: input.json output.json. Input: [{"projection", "view", "eye", "target", "has_camera"}, ...]
with column-major matrices. Output per case: {"world_to_clip", "eye", "target"} or null for a singular view.
"""
import json
import sys

import numpy as np


def matrix(values):
    return np.array(values, dtype=np.float64).reshape(4, 4).T


def resolve(case):
    view = matrix(case["view"])
    if abs(np.linalg.det(view)) < 1e-12:
        return None
    inv = np.linalg.inv(view)
    axis = inv[:3, 2]
    eye = inv[:3, 3] / (inv[3, 3] if inv[3, 3] != 0 else 1.0)
    forward = -axis / np.linalg.norm(axis)
    distance = 1.0
    if case["has_camera"]:
        distance = max(0.001, np.linalg.norm(np.array(case["target"]) - np.array(case["eye"])))
    return {
        "world_to_clip": list((matrix(case["projection"]) @ view).T.reshape(16)),
        "eye": list(eye),
        "target": list(eye + forward * distance),
    }


with open(sys.argv[1]) as f:
    data = json.load(f)
with open(sys.argv[2], "w") as f:
    json.dump([resolve(case) for case in data], f)
