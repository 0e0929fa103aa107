"""Float32 model (through numpy) of grass surface extraction on an unfocused surface: triangle
counts, targets, sampling, clustering noise, minimum spacing and the output walk.

Usage: extraction_reference.py CLUSTERING BUDGET. The surface, rule, settings and mask are the fixed
ones the C++ test builds. Prints "targets t0 t1 ..." and then one "seed reference x y z" line per
anchor (reference in hex, positions as float.hex()).
"""
import math
import sys

import numpy as np

f32 = np.float32
M32 = 0xFFFFFFFF

VERTICES = [  # position, uv
    ((0.0, 0.0, 0.0), (0.0, 0.0)),
    ((300.0, 5.0, 0.0), (1.5, 0.0)),
    ((300.0, 0.0, 250.0), (1.5, 1.2)),
    ((0.0, -5.0, 260.0), (-0.2, 1.1)),
]
INDICES = [0, 1, 2, 0, 2, 3]
TRANSFORM = [2, 0, 0, 10, 0, 1, 0, 0, 0, 0, 2, -5, 0, 0, 0, 1]
GEOMETRY_LOW = 0x9ABCDEF0
DENSITY = f32(20.0)
SPACING = f32(8.0)
SEED = 7
RANDOMNESS = f32(0.6)
CLUSTER_STRENGTH = f32(0.8)
CLUSTER_SCALE = f32(100.0)
CLUSTER_COVERAGE = f32(0.5)
HEIGHT = (f32(18.0), f32(42.0))
MASK_SIZE = 16
MASK = [(i * 73 + 19) & 255 for i in range(MASK_SIZE * MASK_SIZE)]


def mix(x):
    x ^= x >> 16
    x = (x * 0x7FEB352D) & M32
    x ^= x >> 15
    x = (x * 0x846CA68B) & M32
    return x


def unit(x):
    return f32((x >> 8) ^ (x >> 24)) * f32(1.0 / 16777216.0)


def seed_hash(x):
    y = mix(x)
    y ^= y >> 16
    return y or 1


class Rng:
    def __init__(self, state):
        self.state = state

    def step(self):
        x = self.state
        x ^= (x << 13) & M32
        x ^= x >> 17
        x ^= (x << 5) & M32
        self.state = x
        return x

    def next(self):
        return f32(self.step() >> 8) * f32(1.0 / 16777216.0)


def lerp(a, b, t):
    if (a <= 0 and b >= 0) or (a >= 0 and b <= 0):
        return t * b + (f32(1) - t) * a
    if t == 1:
        return b
    x = a + t * (b - a)
    return min(x, b) if b > a else max(x, b)


def to_placement(p):
    m = [f32(v) for v in TRANSFORM]
    rows = [m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3] for r in range(4)]
    s = f32(1) / rows[3] if abs(rows[3]) > f32(0.000001) else f32(1)
    return [rows[0] * s, rows[1] * s, rows[2] * s]


def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def length(v):
    return np.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])


def value_noise(x, y, seed):
    ix, iy = int(np.floor(x)), int(np.floor(y))
    fx = min(max(x - f32(ix), f32(0)), f32(1))
    fy = min(max(y - f32(iy), f32(0)), f32(1))
    sx = fx * fx * (f32(3) - f32(2) * fx)
    sy = fy * fy * (f32(3) - f32(2) * fy)

    def corner(cx, cy):
        return unit(mix(seed ^ ((cx * 0x9E3779B9) & M32) ^ ((cy * 0x85EBCA6B) & M32)))

    return lerp(lerp(corner(ix, iy), corner(ix + 1, iy), sx), lerp(corner(ix, iy + 1), corner(ix + 1, iy + 1), sx), sy)


def wrap_repeat(x):
    return x - np.floor(x)


def weight_byte(w):
    return int(math.floor(float(min(max(w, f32(0)), f32(1)) * f32(255)) + 0.5))


def cell(v):
    return int(np.floor(v / SPACING))


def main():
    clustering = sys.argv[1] == "1"
    budget = int(sys.argv[2])
    source = [[f32(c) for c in v[0]] for v in VERTICES]
    uvs = [[f32(c) for c in v[1]] for v in VERTICES]
    placed = [to_placement(p) for p in source]
    triangles = len(INDICES) // 3
    counts = []
    for i in range(triangles):
        p0, p1, p2 = (placed[INDICES[3 * i + k]] for k in range(3))
        n = cross(sub(p1, p0), sub(p2, p0))
        L = length(n)
        counts.append(int(math.ceil(float(DENSITY) * (float(L) * 0.5 * 0.0001))))
    total = sum(counts)
    if total <= budget:
        targets = counts
    else:
        targets, running, previous = [], 0, 0
        for c in counts:
            running += c
            nxt = math.floor(running * budget / total)
            targets.append(nxt - previous)
            previous = nxt
    print("targets " + " ".join(str(t) for t in targets))

    candidates = []
    for i in range(triangles):
        idx = [INDICES[3 * i + k] for k in range(3)]
        s0, s1, s2 = (source[k] for k in idx)
        raw = cross(sub(s1, s0), sub(s2, s0))
        rl = length(raw)
        tri_seed = (i * 0x9E3779B9) & M32
        for j in range(targets[i]):
            rng = Rng(seed_hash(((j * 0x85EBCA6B) & M32) ^ SEED ^ GEOMETRY_LOW ^ tri_seed))
            r1, r2 = rng.next(), rng.next()
            if r1 + r2 > f32(1):
                r1, r2 = f32(1) - r1, f32(1) - r2
            a = f32(math.fmod((j + 0.5) * 0.7548776662466927, 1.0))
            b = np.fmod(f32(j) * f32(0.618034) + unit(mix(((j * 0x85EBCA6B) & M32) ^ tri_seed ^ SEED)), f32(1))
            if a + b > f32(1):
                a, b = f32(1) - a, f32(1) - b
            u = lerp(a, r1, RANDOMNESS)
            w = lerp(b, r2, RANDOMNESS)
            first = f32(1) - u - w

            def blend(c0, c1, c2):
                return c0 * first + c1 * u + c2 * w

            uv = [blend(uvs[idx[0]][k], uvs[idx[1]][k], uvs[idx[2]][k]) for k in range(2)]
            uw, vw = wrap_repeat(uv[0]), wrap_repeat(uv[1])
            tx = min(MASK_SIZE - 1, max(0, int(np.floor(uw * f32(MASK_SIZE)))))
            ty = min(MASK_SIZE - 1, max(0, int(np.floor(vw * f32(MASK_SIZE)))))
            level = f32(MASK[ty * MASK_SIZE + tx]) / f32(255)
            if not level > f32(0.0019607844):
                level = f32(0)
            b48 = weight_byte(u)
            b56 = min(weight_byte(w), 255 - b48)
            ref = idx[0] | (idx[1] << 16) | (idx[2] << 32) | (b48 << 48) | (b56 << 56)
            pos = [blend(s0[k], s1[k], s2[k]) for k in range(3)]
            pp = to_placement(pos)
            if clustering:
                s = max(f32(1), CLUSTER_SCALE)
                x, z = pp[0], pp[2]
                noise = f32(0.72) * value_noise(x / s, z / s, SEED ^ 0x6D2B79F5) + f32(0.28) * value_noise(
                    f32(2) * x / s, f32(2) * z / s, SEED ^ 0xC83A9046)
                threshold = (f32(1) - min(CLUSTER_COVERAGE, f32(1))) - f32(0.12)
                y = min(max((noise - threshold) / f32(0.24), f32(0)), f32(1))
                level = level * lerp(f32(1), y * y * (f32(3) - f32(2) * y), min(CLUSTER_STRENGTH, f32(1)))
            r3 = rng.next()
            if not level > r3:
                continue
            for _ in range(4):
                rng.next()
            seed = rng.step() or 1
            candidates.append((seed, ref, pos, pp))

    alive = [True] * len(candidates)
    limit = SPACING * SPACING
    for m in range(len(candidates)):
        pm = candidates[m][3]
        cm = [cell(pm[k]) for k in range(3)]
        for l in range(m):
            if not alive[l]:
                continue
            pl = candidates[l][3]
            if any(abs(cell(pl[k]) - cm[k]) > 1 for k in range(3)):
                continue
            d = sub(pl, pm)
            if d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < limit:
                alive[m] = False
                break
    held = 0
    for c, keep in zip(candidates, alive):
        if keep and held < budget:
            held += 1
            print("%d %x %s %s %s" % (c[0], c[1], float(c[2][0]).hex(), float(c[2][1]).hex(), float(c[2][2]).hex()))


if __name__ == "__main__":
    main()
