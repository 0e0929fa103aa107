#!/usr/bin/env python3
"""Mip 0 of the procedural reflection environment: the sky, horizon and ground gradient in the direction
of each face texel's centre.

Usage: environment_reference.py <input.json> <output.json>
Input: {"extent": E, "sky": [r, g, b], "horizon": [...], "ground": [...]}
Output: six faces, each E * E rows-packed [r, g, b] lists.
"""

import json
import sys

import numpy as np


def smoothstep(x):
    x = np.clip(x, 0.0, 1.0)
    return x * x * (3.0 - 2.0 * x)


def directions(face, px, py):
    one = np.ones_like(px)
    table = {
        0: (one, -py, -px),
        1: (-one, -py, px),
        2: (px, one, py),
        3: (px, -one, -py),
        4: (px, -py, one),
        5: (-px, -py, -one),
    }
    d = np.stack(table[face], axis=-1)
    return d / np.linalg.norm(d, axis=-1, keepdims=True)


with open(sys.argv[1]) as f:
    data = json.load(f)
extent = data["extent"]
sky, horizon, ground = (np.array(data[k], dtype=np.float64) for k in ("sky", "horizon", "ground"))
centres = (np.arange(extent) + 0.5) / extent * 2.0 - 1.0
py, px = np.meshgrid(centres, centres, indexing="ij")
faces = []
for face in range(6):
    y = directions(face, px, py)[..., 1]
    up = smoothstep(np.clip(y, 0.0, 1.0))[..., None]
    down = smoothstep(np.clip(-y, 0.0, 1.0))[..., None]
    colour = (horizon * (1.0 - up) + sky * up) * (1.0 - down) + ground * down
    faces.append(colour.reshape(-1, 3).tolist())
with open(sys.argv[2], "w") as f:
    json.dump(faces, f)
