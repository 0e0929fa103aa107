"""Real spherical harmonics and clamped-cosine coefficients in arbitrary precision, built independently of
the recurrences under test.

"basis ORDER": one line per seeded random unit direction: x, y, z, then the (ORDER + 1)^2 real orthonormal
SH values in the index l^2 + l + m, from the power series of the Legendre polynomials, without the
Condon-Shortley phase (the model uses none), checked once against mpmath's phase-carrying functions.
"cosine MAXBAND": one line per band l: l and 2pi * integral over [-1, 1] of max(0, t) P_l(t) dt.
"""
import random
import sys

import mpmath

mpmath.mp.dps = 40


def legendre_without_phase(l, m, t):
    # (1 - t^2)^(m/2) times the m-th derivative of P_l, from P_l's power-series coefficients
    # a_k = 2^l C(l, k) C((l + k - 1)/2, l): no recurrence and no Condon-Shortley phase.
    total = mpmath.mpf(0)
    for k in range(m, l + 1):
        a = mpmath.mpf(2) ** l * mpmath.binomial(l, k) * mpmath.binomial(mpmath.mpf(l + k - 1) / 2, l)
        total += a * mpmath.factorial(k) / mpmath.factorial(k - m) * t ** (k - m)
    return (1 - t * t) ** (mpmath.mpf(m) / 2) * total


def check_against_mpmath():
    # mpmath's own associated Legendre functions carry the phase (-1)^m; adjusting it must agree.
    t = mpmath.mpf("0.3")
    for l in range(5):
        for m in range(l + 1):
            ours = legendre_without_phase(l, m, t)
            theirs = mpmath.legenp(l, m, t) * (-1) ** m
            if abs(ours - theirs) > mpmath.mpf("1e-25") * (1 + abs(ours)):
                raise SystemExit("associated Legendre mismatch at l=%d m=%d" % (l, m))


def basis(order, x, y, z):
    x, y, z = (mpmath.mpf(v) for v in (x, y, z))
    t = z
    phi = mpmath.atan2(y, x)
    out = [mpmath.mpf(0)] * ((order + 1) ** 2)
    for l in range(order + 1):
        for m in range(l + 1):
            k = mpmath.sqrt((2 * l + 1) / (4 * mpmath.pi) * mpmath.factorial(l - m) / mpmath.factorial(l + m))
            p = legendre_without_phase(l, m, t)
            if m == 0:
                out[l * l + l] = k * p
            else:
                out[l * l + l + m] = mpmath.sqrt(2) * k * p * mpmath.cos(m * phi)
                out[l * l + l - m] = mpmath.sqrt(2) * k * p * mpmath.sin(m * phi)
    return out


def main():
    mode = sys.argv[1]
    if mode == "basis":
        order = int(sys.argv[2])
        check_against_mpmath()
        rng = random.Random(4711)
        for _ in range(48):
            while True:
                v = [rng.uniform(-1.0, 1.0) for _ in range(3)]
                n = sum(c * c for c in v) ** 0.5
                if 0.1 < n <= 1.0:
                    break
            v = [c / n for c in v]
            values = basis(order, *v)
            print(" ".join(repr(c) for c in v) + " " + " ".join(mpmath.nstr(c, 20) for c in values))
    else:
        for l in range(int(sys.argv[2]) + 1):
            value = 2 * mpmath.pi * mpmath.quad(lambda t: t * mpmath.legendre(l, t), [0, 1])
            print(l, mpmath.nstr(value, 20))


main()
