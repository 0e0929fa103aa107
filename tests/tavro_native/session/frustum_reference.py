"""Single-precision model of the window-aspect frustum widening, for the observer's frustum step.

Usage: frustum_reference.py <file of cases, one per line: width height fov left right bottom top near far>
Prints per case: the four side planes as hex bit patterns, then the two expansions as hex.
"""

import sys

import numpy as np

f32 = np.float32
NATIVE = f32(1.6666666)


def expansions(width, height):
    w = f32(width if width != 0 else 1)
    h = f32(height if height != 0 else 1)
    a = f32(w / h)
    hx, vy = f32(1.0), f32(1.0)
    if a > 0 and np.isfinite(a):
        if a > f32(1.6666676):
            hx = f32(a / NATIVE)
        elif a < f32(1.6666657):
            vy = f32(NATIVE / a)
    return hx, vy


def stretch(s):
    return s if np.isfinite(s) and s >= f32(1.0) else f32(1.0)


def widen(low, high, factor):
    if not (np.isfinite(low) and np.isfinite(high)) or low == high:
        return low, high
    m = f32(f32(low + high) * f32(0.5))
    return f32(f32(low - m) * factor + m), f32(f32(high - m) * factor + m)


def bits(value):
    return "%08x" % np.array([value], dtype=np.float32).view(np.uint32)[0]


with np.errstate(all="ignore"):
    for line in open(sys.argv[1]):
        if not line.strip():
            continue
        fields = line.split()
        width, height = int(fields[0]), int(fields[1])
        fov, left, right, bottom, top, near, far = (f32(float(x)) for x in fields[2:])
        hx, vy = expansions(width, height)
        e = f32(1.0)
        half = f32(abs(f32(top - bottom)) * f32(0.5))
        distance = abs(near)
        m = f32(1.0) if np.isnan(fov) else f32(min(max(fov, f32(1.0)), f32(1.5)))
        if m > 1 and half > f32(1e-6) and distance > f32(1e-6):
            theta = np.arctan(f32(half / distance))
            e = f32(np.tan(min(f32(1.553343), f32(m * theta))) / np.tan(theta))
        left, right = widen(left, right, f32(e * stretch(hx)))
        bottom, top = widen(bottom, top, f32(e * stretch(vy)))
        print(" ".join(bits(v) for v in (left, right, bottom, top, hx, vy)))
