"""Hand computation of a depth hierarchy over one plane, in arbitrary precision.

Arguments: W H m0 m1 m2 m3 m4 m5 nx ny nz c. The plane n . P = c is seen through the view rays
ray(u, v) = (m0 u + m1 v + m2, m3 u + m4 v + m5, -1) with u = px / W, v = py / H; on it 1/z is linear in
the pixel position: 1/z(px, py) = n . ray(px / W, py / H) / c.
Prints one line for the level-1 cell (0, 0) of a 2 x 2 extent: its centre's 1/z, the gradients per pixel
along x and y, and the unit normal facing the camera.
"""
import sys

import mpmath

mpmath.mp.dps = 40

args = [mpmath.mpf(a) for a in sys.argv[1:]]
W, H, m0, m1, m2, m3, m4, m5, nx, ny, nz, c = args


def inverse_depth(px, py):
    u, v = px / W, py / H
    rx = m0 * u + m1 * v + m2
    ry = m3 * u + m4 * v + m5
    return (nx * rx + ny * ry - nz) / c


# The level-1 cell of a 2 x 2 extent spans pixels [0, 2) x [0, 2); its centre is (1, 1).
w = inverse_depth(mpmath.mpf(1), mpmath.mpf(1))
gx = inverse_depth(mpmath.mpf(2), mpmath.mpf(1)) - inverse_depth(mpmath.mpf(1), mpmath.mpf(1))
gy = inverse_depth(mpmath.mpf(1), mpmath.mpf(2)) - inverse_depth(mpmath.mpf(1), mpmath.mpf(1))
length = mpmath.sqrt(nx * nx + ny * ny + nz * nz)
# Facing the camera: n . P = c < 0 for points in front of it.
sign = 1 if c < 0 else -1
print(" ".join(mpmath.nstr(value, 25) for value in (w, gx, gy, sign * nx / length, sign * ny / length, sign * nz / length)))
