"""Writes motion_reference.csv beside this script: independent references for the motion math.

Rows: kind,t,input,expected (input and expected are space-separated numbers).
- rotation_log: input the 12 entries of a rigid 3x4 matrix by rows; expected its rotation vector
  (scipy Rotation.from_matrix(R).as_rotvec()).
- screw: the same input at fraction t; expected the 12 entries of expm(t * logm(M)).
- camera: input the previous view (12), current view (12), previous projection (16) and current
  projection (16) registers, all float32 values; expected rotation, translation and projection of
  the camera delta, with the eyes from numpy.linalg.solve.
Run: python3 motion_reference.py (needs python3-numpy and python3-scipy); the output is committed.
"""
import csv
import os

import numpy as np
import scipy.linalg
from scipy.spatial.transform import Rotation

rng = np.random.default_rng(20261217)


def numbers(values):
    return " ".join(repr(float(v)) for v in values)


def random_axis():
    v = rng.normal(size=3)
    return v / np.linalg.norm(v)


def rigid_motions():
    angles = [0.0, 1e-7, 0.99e-4, 0.9999e-4, 1.0001e-4, 1.01e-4, 3.1, 3.0999, 1e-3, 0.5]
    angles += list(rng.uniform(0.0, 3.1, size=40))
    for angle in angles:
        rotation = Rotation.from_rotvec(random_axis() * angle).as_matrix()
        translation = rng.uniform(-10.0, 10.0, size=3)
        yield np.hstack([rotation, translation.reshape(3, 1)])


def screw(motion, t):
    full = np.vstack([motion, [0.0, 0.0, 0.0, 1.0]])
    log = scipy.linalg.logm(full)
    return np.real(scipy.linalg.expm(t * np.real(log)))[:3, :]


def f32(values):
    return np.asarray(values, dtype=np.float32)


def float_dot3(a, b):
    return sum(float(np.float32(a[i]) * np.float32(b[i])) for i in range(3))


def near_distance(projection):
    m22, m23 = float(projection[2][2]), float(projection[2][3])
    m32, m33 = float(projection[3][2]), float(projection[3][3])

    def candidate(numerator, denominator):
        if abs(denominator) < 1e-8:
            return None
        q = abs(numerator / denominator)
        return q if np.isfinite(q) and q > 1e-8 else None

    a, b = candidate(m23 + m33, m22 + m32), candidate(m23, m22)
    valid = [v for v in (a, b) if v is not None]
    return min(valid) if valid else 0.0


def camera_delta(view_p, view_c, proj_p, proj_c):
    eyes = [-np.linalg.solve(v[:, :3].astype(np.float64), v[:, 3].astype(np.float64)) for v in (view_p, view_c)]
    rotation = 0.0
    for row in range(3):
        a, b = view_p[row], view_c[row]
        c = float_dot3(a, b) / np.sqrt(float_dot3(a, a) * float_dot3(b, b))
        rotation = max(rotation, np.sqrt(max(0.0, 2.0 - 2.0 * min(1.0, max(-1.0, c)))))
    near = max(near_distance(proj_p), near_distance(proj_c))
    translation = 0.0
    if near > 0.0:
        scale = float(np.sum(view_c[:, :3].astype(np.float64) ** 2)) / 3.0
        moved = eyes[0] - eyes[1]
        translation = np.sqrt(scale * float(moved @ moved)) / near
    pp, pc = proj_p.astype(np.float64), proj_c.astype(np.float64)
    projection = float(np.max(np.abs(pp - pc) / np.maximum(np.maximum(np.abs(pc), np.abs(pp)), 1.0)))
    return [rotation, translation, projection]


def perspective(near, far, fov):
    f = 1.0 / np.tan(fov / 2.0)
    return f32([[f / 1.6, 0, 0, 0], [0, f, 0, 0], [0, 0, near / (far - near), far * near / (far - near)],
                [0, 0, -1, 0]])


def random_view():
    scale = rng.uniform(0.5, 2.0)
    rotation = Rotation.from_rotvec(random_axis() * rng.uniform(0.0, 3.1)).as_matrix() * scale
    return f32(np.hstack([rotation, rng.uniform(-50.0, 50.0, size=(3, 1))]))


def camera_cases():
    for _ in range(12):
        view_p = random_view()
        # A small step of the camera, as between two guest frames.
        step = Rotation.from_rotvec(random_axis() * rng.uniform(0.0, 0.3)).as_matrix()
        view_c = f32(np.hstack([step @ view_p[:, :3], view_p[:, 3:] + rng.uniform(-2.0, 2.0, size=(3, 1))]))
        near = rng.uniform(0.1, 5.0)
        proj_p = perspective(near, rng.uniform(100.0, 1000.0), rng.uniform(0.5, 1.2))
        proj_c = perspective(near * rng.uniform(0.9, 1.1), rng.uniform(100.0, 1000.0), rng.uniform(0.5, 1.2))
        yield view_p, view_c, proj_p, proj_c


rows = []
for motion in rigid_motions():
    rows.append(["rotation_log", "", numbers(motion.reshape(12)),
                 numbers(Rotation.from_matrix(motion[:, :3]).as_rotvec())])
    for t in (0.1, 0.25, 0.5, 0.75, 0.9):
        rows.append(["screw", repr(t), numbers(motion.reshape(12)), numbers(screw(motion, t).reshape(12))])
for view_p, view_c, proj_p, proj_c in camera_cases():
    values = np.concatenate([view_p.reshape(12), view_c.reshape(12), proj_p.reshape(16), proj_c.reshape(16)])
    rows.append(["camera", "", numbers(values), numbers(camera_delta(view_p, view_c, proj_p, proj_c))])

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "motion_reference.csv")
with open(path, "w", newline="") as f:
    writer = csv.writer(f, lineterminator="\n")
    writer.writerow(["kind", "t", "input", "expected"])
    writer.writerows(rows)
