"""A model of a grass overlay's native coverage: the PICA alpha combiner with its texture channel
samplers, the alpha test and the blend decision, in single precision.

Reads one pipeline per line from the file named by the first argument and prints its coverage
(%.9g) per line. A line holds: supported translucent alpha_test function reference linear wrap_s
wrap_t, the 24 stage words, the first control word, the 24 constant colour floats, the 4 buffer
colour floats, u v primary_alpha, then four samplers, each "w h" and w*h bytes (w = 0: absent)."""

import math
import sys

import numpy as np

f = np.float32
ONE = f(1)
NAN = f("nan")


def lerp(a, b, t):
    if (a <= 0 and b >= 0) or (a >= 0 and b <= 0):
        return t * b + (ONE - t) * a
    if t == ONE:
        return b
    x = a + t * (b - a)
    if (t > ONE) == (b > a):
        return x if b < x else b
    return x if b > x else b


def texel_index(i, n, wrap):
    if wrap not in (1, 2):
        return min(max(i, 0), n - 1)
    period = n if wrap == 1 else 2 * n
    e = ((i % period) + period) % period
    return e if e < n else period - 1 - e


def axis(u, n, linear, wrap):
    if wrap == 1:
        folded = np.fmod(u, ONE)
    elif wrap == 2:
        folded = np.fmod(u, f(2))
    else:
        folded = min(max(u, f(0)), ONE)
    return f(folded) * f(n) + (f(-0.5) if linear else f(-0.0))


def sample(mask, uv, linear, wrap_u, wrap_v):
    w, h, values = mask
    x = axis(uv[0], w, linear, wrap_u)
    y = axis(uv[1], h, linear, wrap_v)
    ix, iy = math.floor(x), math.floor(y)
    texel = lambda tx, ty: f(values[ty * w + tx]) / f(255)
    x0, y0 = texel_index(ix, w, wrap_u), texel_index(iy, h, wrap_v)
    if not linear:
        return texel(x0, y0)
    x1, y1 = texel_index(ix + 1, w, wrap_u), texel_index(iy + 1, h, wrap_v)
    fx, fy = f(x - f(ix)), f(y - f(iy))
    top = lerp(texel(x0, y0), texel(x1, y0), fx)
    bottom = lerp(texel(x0, y1), texel(x1, y1), fx)
    return lerp(top, bottom, fy)


def quantise(v):
    if v < 0:
        return f(0)
    return f(math.floor(f(min(v, ONE)) * f(255) + f(0.5))) / f(255)


def coverage(fields):
    it = iter(fields)
    nxt = lambda: next(it)
    supported, translucent, alpha_test, function, reference, linear, wrap_s, wrap_t = (int(nxt()) for _ in range(8))
    stages = [[int(nxt()) for _ in range(4)] for _ in range(6)]
    control = int(nxt())
    constants = [[f(nxt()) for _ in range(4)] for _ in range(6)]
    buffer_color = [f(nxt()) for _ in range(4)]
    uv = (f(nxt()), f(nxt()))
    primary_alpha = f(nxt())
    samplers = []
    for _ in range(4):
        w, h = int(nxt()), int(nxt())
        samplers.append((w, h, [int(nxt()) for _ in range(w * h)]) if w else None)

    if not supported:
        return f(0)
    if not translucent and not alpha_test:
        return ONE
    texels = [sample(s, uv, linear, wrap_s, wrap_t) if s else f(0) for s in samplers]
    primary = f(0) if primary_alpha < 0 else quantise(primary_alpha)
    previous, buffer, next_buffer = f(0), f(0), buffer_color[3]
    for i, (source, operand, combiner, scale) in enumerate(stages):
        op = (combiner >> 16) & 0xF
        count = 1 if op == 0 else 3 if op in (4, 8, 9) else 2
        args = [NAN, NAN, NAN]
        for j in range(count):
            src = (source >> (16 + 4 * j)) & 0xF
            if i == 0 and j < 2 and src == 15:
                src = (source >> 24) & 0xF
            opnd = (operand >> (12 + 4 * j)) & 0x7
            comp = 3 if opnd < 2 else opnd // 2 - 1
            value = NAN
            if src == 0:
                value = primary if comp == 3 else NAN
            elif src == 3:
                value = texels[comp]
            elif src == 14:
                value = constants[i][comp]
            elif src == 13:
                value = buffer if comp == 3 else NAN
            elif src == 15:
                value = previous if comp == 3 else NAN
            if opnd & 1:
                value = ONE - value
            args[j] = f(value)
        a, b, c = args
        v = NAN
        if (combiner & 0xF) != 7:
            if op == 0:
                v = a
            elif op == 1:
                v = a * b
            elif op == 2:
                v = a + b
            elif op == 3:
                v = a + b - f(0.5)
            elif op == 4:
                v = a * c + (ONE - c) * b
            elif op == 5:
                v = a - b
            elif op == 8:
                v = f(float(a) * float(b) + float(c))
            elif op == 9:
                v = min(a + b, ONE) * c
        bits = (scale >> 16) & 3
        s = f(2) if bits == 1 else f(4) if bits == 2 else ONE
        result = NAN if np.isnan(v) else f(min(max(s * quantise(v), f(0)), ONE))
        previous = result
        buffer = next_buffer
        if i < 4 and (control >> (12 + i)) & 1:
            next_buffer = result
    if np.isnan(previous):
        return f(0)
    if alpha_test:
        scaled = f(255) * previous
        r = 0 if scaled < 0 else int(scaled)
        passes = {0: False, 1: True, 2: r == reference, 3: r != reference, 4: r < reference, 5: r <= reference,
                  6: r > reference, 7: r >= reference}.get(function, True)
        if not passes:
            return f(0)
    return previous if translucent else ONE


with np.errstate(all="ignore"):
    for line in open(sys.argv[1]):
        if line.strip():
            print("%.9g" % coverage(line.split()))
