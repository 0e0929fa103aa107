"""Hand cases of one section, by arbitrary-precision quadrature of the weight integral.

W(a, b; lo, hi) = (1/pi) * integral over [lo, hi] within [-pi, pi] of max(0, a cos t + b sin t) |sin t| dt.

"open": pi * W(1, 0; -pi, pi), the accessibility of a facing receiver with every direction open.
"sectors A B S LO1 HI1 [LO2 HI2]": the centre rule with S sectors, decided here from the sector centres
-pi + (j + 0.5) 2pi/S: one line "j W" per covered sector, then a line "open W" for the rest of the circle.
"""
import sys

import mpmath

mpmath.mp.dps = 40


def weight(a, b, lo, hi):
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


if sys.argv[1] == "open":
    print(mpmath.nstr(mpmath.pi * weight(mpmath.mpf(1), mpmath.mpf(0), -mpmath.pi, mpmath.pi), 30))
else:
    a, b = mpmath.mpf(sys.argv[2]), mpmath.mpf(sys.argv[3])
    sectors = int(sys.argv[4])
    pieces = [(mpmath.mpf(sys.argv[i]), mpmath.mpf(sys.argv[i + 1])) for i in range(5, len(sys.argv), 2)]
    step = 2 * mpmath.pi / sectors
    open_weight = mpmath.mpf(0)
    for j in range(sectors):
        lo = -mpmath.pi + j * step
        hi = -mpmath.pi + (j + 1) * step
        centre = -mpmath.pi + (j + mpmath.mpf(0.5)) * step
        w = weight(a, b, lo, hi)
        if any(p_lo <= centre < p_hi for p_lo, p_hi in pieces):
            print(j, mpmath.nstr(w, 30))
        else:
            open_weight += w
    print("-1", mpmath.nstr(open_weight, 30))
