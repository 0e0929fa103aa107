"""Section weights by arbitrary-precision quadrature of their defining integral.

W(a, b; lo, hi) = (1/pi) * integral over [lo, hi] within [-pi, pi] of max(0, a cos t + b sin t) |sin t| dt.

Prints one line per case: a, b, lo, hi and W, the integral split where the integrand has a kink
(0 and the lobe edges) so that mpmath.quad meets every piece smooth. The cases are a fixed table of
random intervals followed by the hand-picked ones below.
"""
import random

import mpmath

mpmath.mp.dps = 40


def weight(a, b, lo, hi):
    a, b, lo, hi = (mpmath.mpf(v) for v in (a, b, lo, hi))
    lo = max(lo, -mpmath.pi)
    hi = min(hi, mpmath.pi)
    if not hi > lo:
        return mpmath.mpf(0)
    gamma = mpmath.atan2(b, a)
    cuts = {mpmath.mpf(0)}
    for edge in (gamma - mpmath.pi / 2, gamma + mpmath.pi / 2):
        for shift in (-2 * mpmath.pi, 0, 2 * mpmath.pi):
            cuts.add(edge + shift)
    points = sorted([lo, hi] + [c for c in cuts if lo < c < hi])

    def f(t):
        return max(mpmath.mpf(0), a * mpmath.cos(t) + b * mpmath.sin(t)) * abs(mpmath.sin(t))

    return mpmath.quad(f, points) / mpmath.pi


rng = random.Random(20261220)
cases = []
for _ in range(160):
    a = rng.uniform(-1.5, 1.5)
    b = rng.uniform(-1.5, 1.5)
    lo = rng.uniform(-3.6, 3.2)
    hi = lo + rng.uniform(0.0, 4.0)
    cases.append((a, b, lo, hi))
# Lobes that fold across -pi and pi, whole circles, clamped ends, narrow sectors at the series switch-over.
cases += [
    (-1.0, 0.01, -3.5, 3.5), (-1.0, -0.01, -3.0, 3.1), (-1.0, 0.01, 2.9, 3.5), (-1.0, 0.01, -3.5, -2.9),
    (1.0, 0.0, -3.141592653589793, 3.141592653589793), (0.0, 1.0, -4.0, 4.0), (0.6, -0.8, -0.3, 0.2),
    (0.3, 0.9, 0.5, 0.5999999), (0.3, 0.9, 0.5, 0.6000001), (0.3, -0.9, -1.2, -1.1000001),
    (0.7, 0.2, 0.2, 0.6999), (0.7, 0.2, 0.2, 0.7001), (1e-3, 2e-3, -2.0, 2.5),
]
for a, b, lo, hi in cases:
    print(repr(a), repr(b), repr(lo), repr(hi), mpmath.nstr(weight(a, b, lo, hi), 25))
