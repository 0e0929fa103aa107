#!/usr/bin/env python3
"""One level of the edge-stopping filter at the centre of a 3 x 3 plane, by hand in exact decimals.

Prints the centre's filtered J (r, g, b), A and the two variances."""
from mpmath import mp, mpf, exp, sqrt

mp.dps = 40
k = {-1: mpf('0.25'), 0: mpf('0.375'), 1: mpf('0.25')}
sigma, epsilon = mpf(4), mpf('0.01')
colour = {}
variance = {}
for y in range(3):
    for x in range(3):
        i = y * 3 + x
        colour[(x, y)] = (mpf(i) / 10, mpf('0.5') - mpf(i) / 40, mpf('0.2'), mpf('0.3') + mpf(i) / 20)
        variance[(x, y)] = (mpf(i + 1) / 1000, mpf(9 - i) / 2000)


def luma(c):
    return mpf('0.2126') * c[0] + mpf('0.7152') * c[1] + mpf('0.0722') * c[2]


def edge(distance, den):
    if not distance > 0:
        return mpf(1)
    return exp(-distance / den) if den > 0 else mpf(0)


c, v = colour[(1, 1)], variance[(1, 1)]
wj_sum = wa_sum = a_sum = wj2 = wa2 = mpf(0)
rgb = [mpf(0)] * 3
for dy in (-1, 0, 1):
    for dx in (-1, 0, 1):
        cq, vq = colour[(1 + dx, 1 + dy)], variance[(1 + dx, 1 + dy)]
        hk = k[dx] * k[dy]
        dc = mpf('0.2126') * abs(cq[0] - c[0]) + mpf('0.7152') * abs(cq[1] - c[1]) + mpf('0.0722') * abs(cq[2] - c[2])
        den = sigma * sqrt(v[0] + vq[0]) + epsilon * (luma(c) + luma(cq)) / 2
        wj = hk * edge(dc, den)
        den_a = sigma * sqrt(v[1] + vq[1]) + epsilon * (c[3] + cq[3]) / 2
        wa = hk * edge(abs(cq[3] - c[3]), den_a)
        wj_sum += wj
        rgb = [rgb[ch] + wj * cq[ch] for ch in range(3)]
        wj2 += wj * wj * vq[0]
        wa_sum += wa
        a_sum += wa * cq[3]
        wa2 += wa * wa * vq[1]
values = [rgb[0] / wj_sum, rgb[1] / wj_sum, rgb[2] / wj_sum, a_sum / wa_sum, wj2 / wj_sum ** 2, wa2 / wa_sum ** 2]
print(' '.join(mp.nstr(value, 25) for value in values))
