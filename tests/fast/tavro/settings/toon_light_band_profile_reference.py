"""Reference light-band profiles in single precision, one case per line:
op bands requested levels(6) thresholds(5) -> bands levels(6) thresholds(5)
with every float written as float.hex() ("nan" for NaN). op is reset, resize or validate."""

import math

import numpy as np

f32 = np.float32
NAN = float("nan")


def band_count(bands):
    return min(max(bands, 2), 6)


def even_level(i, n):
    return f32(i) / f32(n - 1) if i < n else f32(1)


def even_threshold(k, n):
    return (f32(k) + f32(0.5)) / f32(n - 1) if k + 1 < n else f32(1)


def lerp(a, b, t):
    # Exact at both ends and never past b, as the C++ library's single-precision lerp.
    if (a <= 0 and b >= 0) or (a >= 0 and b <= 0):
        return t * b + (f32(1) - t) * a
    if t == 1:
        return b
    x = a + t * (b - a)
    if (t > 1) == (b > a):
        return x if b < x else b
    return x if b > x else b


def reset(bands, levels, thresholds):
    n = band_count(bands)
    return bands, [even_level(i, n) for i in range(6)], [even_threshold(k, n) for k in range(5)]


def resize(bands, levels, thresholds, requested):
    m, n = band_count(requested), band_count(bands)
    if m == n:
        return bands, levels, thresholds
    new_levels = [even_level(i, m) for i in range(6)]
    new_thresholds = [even_threshold(k, m) for k in range(5)]
    for i in range(m):
        t = f32(i * (n - 1)) / f32(m - 1)
        j = min(int(t), n - 2)
        new_levels[i] = lerp(levels[j], levels[j + 1], t - f32(j))
    positions = [f32(0)] + [even_threshold(k, n) for k in range(n - 1)] + [f32(1)]
    values = [f32(0)] + list(thresholds[: n - 1]) + [f32(1)]
    for k in range(m - 1):
        p = even_threshold(k, m)
        right = 1
        while right < len(positions) - 1 and positions[right] < p:
            right += 1
        f = (p - positions[right - 1]) / (positions[right] - positions[right - 1])
        new_thresholds[k] = lerp(values[right - 1], values[right], f)
    return m, new_levels, new_thresholds


def clamp(v, low, high):
    return low if v < low else (high if v > high else v)


def validate(bands, levels, thresholds):
    n = band_count(bands)
    levels = [clamp(v, f32(0), f32(1)) if math.isfinite(v) else even_level(i, n)
              for i, v in enumerate(levels)]
    thresholds = [clamp(v, f32(0), f32(1)) if math.isfinite(v) else even_threshold(k, n)
                  for k, v in enumerate(thresholds)]
    active = n - 1
    thresholds[:active] = sorted(thresholds[:active])
    low = f32(0.001)
    for k in range(active):
        high = f32(1) - f32(0.001) * f32(active - k)
        limited = high if thresholds[k] > high else thresholds[k]
        thresholds[k] = low if limited < low else limited
        low = thresholds[k] + f32(0.001)
    return n, levels, thresholds


DEFAULT_LEVELS = [0, 1 / 3, 2 / 3, 1, 1, 1]
DEFAULT_THRESHOLDS = [1 / 6, 0.5, 5 / 6, 1, 1]
N6 = [NAN] * 6
N5 = [NAN] * 5

CASES = [
    ("validate", 9, 0, N6, N5),
    ("validate", 3, 0, DEFAULT_LEVELS, [0.9, 0.2, 1, 1, 1]),
    ("validate", 4, 0, DEFAULT_LEVELS, [0.5, 0.5, 0.5, 1, 1]),
    ("validate", 4, 0, DEFAULT_LEVELS, [0.9, 0.2, 0.5, 1, 1]),
    ("validate", 4, 0, DEFAULT_LEVELS, [0, 0, 0, 1, 1]),
    ("validate", 4, 0, DEFAULT_LEVELS, [1, 1, 1, 1, 1]),
    ("validate", 7, 0, [0.1, 0.9, 0.2, 0.8, 0.3, 0.7], [0.95, 0.1, 0.1, 0.1, 0.1]),
    ("validate", 1, 0, [-1, 2, NAN, NAN, 0.5, NAN], [NAN, 0.3, -4, NAN, 2]),
    ("validate", 6, 0, DEFAULT_LEVELS, [0.999, 0.9991, 0.9992, 0.9993, 0.9994]),
    ("reset", 0, 0, N6, N5),
    ("reset", 1, 0, N6, N5),
    ("reset", 3, 0, N6, N5),
    ("reset", 4, 0, N6, N5),
    ("reset", 9, 0, N6, N5),
    ("resize", 4, 4, [0, 0.2, 0.9, 1, 1, 1], [0.2, 0.4, 0.9, 1, 1]),
    ("resize", 4, 2, DEFAULT_LEVELS, DEFAULT_THRESHOLDS),
    ("resize", 4, 6, DEFAULT_LEVELS, DEFAULT_THRESHOLDS),
    ("resize", 4, 3, [0, 0.2, 0.9, 1, 1, 1], DEFAULT_THRESHOLDS),
    ("resize", 4, 6, DEFAULT_LEVELS, [0.2, 0.4, 0.9, 1, 1]),
    ("resize", 9, 6, DEFAULT_LEVELS, [0.2, 0.4, 0.9, 1, 1]),
    ("resize", 2, 5, [0.3, 0.6, 1, 1, 1, 1], [0.7, 1, 1, 1, 1]),
    ("resize", 6, 3, [0, 0.5, 0.2, 0.9, 0.1, 1], [0.05, 0.1, 0.6, 0.65, 0.99]),
    ("resize", 3, 0, [0, -0.5, 1, 1, 1, 1], [0.25, 0.75, 1, 1, 1]),
]

OPS = {"reset": lambda b, l, t, r: reset(b, l, t),
       "validate": lambda b, l, t, r: validate(b, l, t),
       "resize": resize}


def text(values):
    return " ".join(float(v).hex() for v in values)


for op, bands, requested, levels, thresholds in CASES:
    levels = [f32(v) for v in levels]
    thresholds = [f32(v) for v in thresholds]
    out_bands, out_levels, out_thresholds = OPS[op](bands, levels, thresholds, requested)
    print(op, bands, requested, text(levels), text(thresholds), out_bands, text(out_levels),
          text(out_thresholds))
