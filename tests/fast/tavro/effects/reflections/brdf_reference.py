#!/usr/bin/env python3
"""Monte-Carlo split-sum reference of the GGX specular integral, with jittered random samples (one
uniform random sample in each cell of a side x side grid; not the Hammersley set of the renderer).

Usage: brdf_reference.py <input.json> <output.json>
Input: {"points": [[n_dot_v, roughness], ...], "side": side, "seed": S}
Output: [[scale, bias], ...] per point: the mean over side^2 GGX-importance-sampled half vectors of
(1 - Fc) Vis and Fc Vis, with Vis = G v.h / (n.h n.v), Schlick-GGX G with k = roughness^2 / 2 and
Fc = (1 - v.h)^5; samples whose reflected direction lies below the surface add nothing.
"""

import json
import os
import sys

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np


def split_sum(n_dot_v, roughness, side, rng):
    alpha = roughness * roughness
    k = roughness * roughness / 2.0
    cells = np.arange(side * side)
    samples = side * side
    u = ((cells % side) + rng.random(samples)) / side
    w = ((cells // side) + rng.random(samples)) / side
    phi = 2.0 * np.pi * u
    cos_theta = np.sqrt((1.0 - w) / (1.0 + (alpha * alpha - 1.0) * w))
    sin_theta = np.sqrt(np.maximum(1.0 - cos_theta * cos_theta, 0.0))
    h = np.stack([sin_theta * np.cos(phi), sin_theta * np.sin(phi), cos_theta], axis=1)
    v = np.array([np.sqrt(1.0 - n_dot_v * n_dot_v), 0.0, n_dot_v])
    v_dot_h = h @ v
    l = 2.0 * v_dot_h[:, None] * h - v[None, :]
    n_dot_l = l[:, 2]
    keep = n_dot_l > 0.0
    n_dot_h = np.maximum(h[:, 2], 0.0)
    vh = np.maximum(v_dot_h, 0.0)

    def g1(x):
        return x / np.maximum(x * (1.0 - k) + k, 1e-6)

    g = g1(n_dot_v) * g1(np.maximum(n_dot_l, 0.0))
    vis = g * vh / np.maximum(n_dot_h * n_dot_v, 1e-6)
    fc = (1.0 - vh) ** 5
    scale = np.where(keep, (1.0 - fc) * vis, 0.0).sum() / samples
    bias = np.where(keep, fc * vis, 0.0).sum() / samples
    return [float(scale), float(bias)]


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        document = json.load(source)
    rng = np.random.default_rng(document.get("seed", 1))
    result = [split_sum(p[0], p[1], document["side"], rng) for p in document["points"]]
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        json.dump(result, out)


if __name__ == "__main__":
    main()
