"""A Sutherland-Hodgman model of the area an overlay triangle covers of a grass triangle.

Each line of the file named by the first argument holds 18 floats: the grass triangle's corners,
then the overlay triangle's. Prints the covered area (%.12g) per line: the overlay clipped against
the grass triangle's three barycentric half-spaces, fanned from its first vertex, pieces of area at
most 1e-8 dropped. Single precision as the renderer computes it; barycentrics in double."""

import sys

import numpy as np

f = np.float32
ONE = f(1)


def lerp(a, b, t):
    if (a <= 0 and b >= 0) or (a >= 0 and b <= 0):
        return t * b + (ONE - t) * a
    if t == ONE:
        return b
    x = a + t * (b - a)
    if (t > ONE) == (b > a):
        return x if b < x else b
    return x if b > x else b


def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def clip(polygon, k):
    out = []
    if not polygon:
        return out
    previous = polygon[-1]
    for current in polygon:
        p, c = previous[k], current[k]
        if (p >= 0) != (c >= 0):
            s = f(p / (p - c))
            out.append([lerp(previous[i], current[i], s) for i in range(len(current))])
        if c >= 0:
            out.append(current)
        previous = current
    return out


def covered(values):
    v = [f(x) for x in values]
    p = [v[0:3], v[3:6], v[6:9]]
    t = [v[9:12], v[12:15], v[15:18]]
    e1, e2 = sub(p[1], p[0]), sub(p[2], p[0])
    d00, d11, d01 = float(dot(e1, e1)), float(dot(e2, e2)), float(dot(e1, e2))
    x = d00 * d11 - d01 * d01
    if not x > 1e-12:
        return 0.0
    polygon = []
    for corner in t:
        d = sub(corner, p[0])
        de1, de2 = float(dot(d, e1)), float(dot(d, e2))
        b1 = f((d11 * de1 - d01 * de2) / x)
        b2 = f((d00 * de2 - d01 * de1) / x)
        polygon.append(list(corner) + [ONE - b1 - b2, b1, b2])
    for k in (3, 4, 5):
        polygon = clip(polygon, k)
    area = 0.0
    for j in range(2, len(polygon)):
        q0, qa, qb = polygon[0][:3], polygon[j - 1][:3], polygon[j][:3]
        c = cross(sub(qa, q0), sub(qb, q0))
        a = f(0.5) * f(np.sqrt(dot(c, c)))
        if a > 1e-8:
            area += float(a)
    return area


with np.errstate(all="ignore"):
    for line in open(sys.argv[1]):
        if line.strip():
            print("%.12g" % covered(line.split()))
