#!/usr/bin/env python3
"""Scenes for the normal kernel and the normals it must write, worked out in double precision.

A 13x9 viewport at (2, 1) of a 17x12 buffer, perspective depth with near 0.1 and far 100, the centre
pixel on the view axis. Prints one line per buffer texel of each scene:
scene x y depth class face.xyz shading.xyz expected_normal.xyzw expected_shading.xyzw
Texels outside the viewport keep their inputs (the kernel does not touch them).
"""
import math
import struct

BW, BH, VX, VY, VW, VH = 17, 12, 2, 1, 13, 9
NEAR, FAR = 0.1, 100.0
T = 0.5
ASPECT = VW / VH
AX, BX, CX = 2 * T * ASPECT, 0.0, -T * ASPECT
AY, BY, CY = 0.0, -2 * T, T


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def encode_depth(z, encoding=1):
    if encoding == 3:
        return f32((z - NEAR) / (FAR - NEAR))
    return f32(FAR * (1.0 - NEAR / z) / (FAR - NEAR))


def decode_depth(d, encoding=1):
    if encoding == 3:
        return NEAR + d * (FAR - NEAR)
    return NEAR * FAR / (FAR - d * (FAR - NEAR))


def ray(px, py):
    u, v = px / VW, py / VH
    return (AX * u + BX * v + CX, AY * u + BY * v + CY, -1.0)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalize(v):
    if any(math.isnan(c) or math.isinf(c) for c in v):
        return (0.0, 0.0, 0.0)
    length = math.sqrt(dot(v, v))
    return (0.0, 0.0, 0.0) if length == 0 else scale(v, 1.0 / length)


class Scene:
    def __init__(self, index, flags, encoding=1):
        self.index, self.flags, self.encoding = index, flags, encoding
        self.depth = {}
        self.cls = {}
        self.face = {}
        self.shading = {}
        for y in range(BH):
            for x in range(BW):
                self.depth[x, y] = 0.5
                self.cls[x, y] = 3
                self.face[x, y] = (0.0, 0.0, 0.0)
                self.shading[x, y] = (0.0, 0.0, 0.0)

    def set(self, x, y, z, cls=1):
        self.depth[x + VX, y + VY] = encode_depth(z, self.encoding)
        self.cls[x + VX, y + VY] = cls

    def sky(self, x, y):
        self.cls[x + VX, y + VY] = 3

    def texel(self, x, y):
        c = self.cls[x + VX, y + VY]
        if c == 3:
            return 3, 0.0
        if c not in (1, 2):
            return 0, 0.0
        z = decode_depth(self.depth[x + VX, y + VY], self.encoding)
        if not (z >= NEAR * 0.99999 and z <= FAR * 1.00001):
            return 0, 0.0
        return c, z

    def geometry(self, x, y):
        if not (0 <= x < VW and 0 <= y < VH):
            return None
        c, z = self.texel(x, y)
        return z if c in (1, 2) else None

    def reconstruct(self, x, y, z0):
        w0 = 1.0 / z0
        tie = 4.0e-6 * w0
        best = None
        for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
            zx, zy = self.geometry(x + sx, y), self.geometry(x, y + sy)
            if zx is None or zy is None:
                continue
            wx, wy = 1.0 / zx, 1.0 / zy
            rank, error = 1, abs(wx - w0) + abs(wy - w0)
            zd = self.geometry(x + sx, y + sy)
            if zd is not None:
                rank, error = 0, abs(1.0 / zd - wx - wy + w0)
            verified = 0
            z2 = self.geometry(x + 2 * sx, y)
            if z2 is not None:
                error += abs(w0 - 2 * wx + 1.0 / z2)
                verified += 1
            z2 = self.geometry(x, y + 2 * sy)
            if z2 is not None:
                error += abs(w0 - 2 * wy + 1.0 / z2)
                verified += 1
            if (best is None or rank < best[0] or
                    (rank == best[0] and (error < best[1] - tie or (error <= best[1] + tie and verified > best[2])))):
                best = (rank, error, verified, sx, sy, zx, zy)
        if best is None:
            return (0.0, 0.0, 0.0, 0.0)
        _, _, _, sx, sy, zx, zy = best
        p0 = scale(ray(x + 0.5, y + 0.5), z0)
        px = scale(ray(x + sx + 0.5, y + 0.5), zx)
        py = scale(ray(x + 0.5, y + sy + 0.5), zy)
        n = normalize(cross(scale(sub(px, p0), sx), scale(sub(py, p0), sy)))
        if dot(n, p0) > 0:
            n = scale(n, -1.0)
        return (n[0], n[1], n[2], 1.0) if dot(n, n) > 0 else (0.0, 0.0, 0.0, 0.0)

    def expected(self, x, y):
        c, z0 = self.texel(x, y)
        result = (0.0, 0.0, 0.0, 0.0)
        if c in (1, 2):
            if self.flags & 4:
                n = normalize(self.face[x + VX, y + VY])
                if dot(n, scale(ray(x + 0.5, y + 0.5), z0)) > 0:
                    n = scale(n, -1.0)
                if dot(n, n) > 0:
                    result = (n[0], n[1], n[2], 1.0)
            else:
                result = self.reconstruct(x, y, z0)
        shading = (0.0, 0.0, 0.0, 0.0)
        if result[3] != 0:
            s = normalize(self.shading[x + VX, y + VY])
            if dot(s, result[:3]) < 0:
                s = scale(s, -1.0)
            if dot(s, s) > 0:
                shading = (s[0], s[1], s[2], 1.0)
        return result, shading

    def emit(self):
        for y in range(BH):
            for x in range(BW):
                vx, vy = x - VX, y - VY
                face, shade = self.face[x, y], self.shading[x, y]
                if 0 <= vx < VW and 0 <= vy < VH:
                    n, s = self.expected(vx, vy)
                else:
                    n, s = face + (0.0,), shade + (0.0,)
                values = [self.index, x, y, self.depth[x, y], self.cls[x, y]] + list(face) + list(shade) + list(n) + list(s)
                print(" ".join(repr(float(v)) if isinstance(v, float) else str(v) for v in values))


def plane_depth(normal, point, x, y):
    r = ray(x + 0.5, y + 0.5)
    return dot(normal, point) / dot(normal, r)


def scenes():
    # 0: a fronto-parallel plane at distance 5.
    s0 = Scene(0, 0)
    for y in range(VH):
        for x in range(VW):
            s0.set(x, y, 5.0)

    # 1: a tilted plane with sky holes: (5, 3) has sky to its right and below, (10, 6) is cut off on all
    # four sides, (1, 7) is two-sided, (8, 1) unavailable, (3, 2) just nearer than the near plane.
    s1 = Scene(1, 0)
    tilt = normalize((0.3, 0.4, 0.866))
    for y in range(VH):
        for x in range(VW):
            s1.set(x, y, plane_depth(tilt, (0.0, 0.0, -5.0), x, y))
    for x, y in ((6, 3), (5, 4), (11, 6), (9, 6), (10, 5), (10, 7)):
        s1.sky(x, y)
    s1.set(1, 7, plane_depth(tilt, (0.0, 0.0, -5.0), 1, 7), 2)
    s1.cls[8 + VX, 1 + VY] = 7
    s1.set(3, 2, 0.0999)

    # 2: the renderer's face normals and shading normals (flags 4 | 16), on the plane of scene 0.
    s2 = Scene(2, 4 | 16)
    faces = [(0.0, 0.0, 2.0), (0.0, 0.0, -1.0), (0.0, 0.0, 0.0), (float("inf"), 0.0, 0.0), (0.2, -0.1, 0.9)]
    shadings = [(0.0, 0.0, -1.0), (float("nan"), 0.0, 1.0), (0.6, 0.0, 0.8), (0.0, 0.0, 0.0), (0.1, 0.2, -0.9), (0.0, 3.0, 4.0)]
    for y in range(VH):
        for x in range(VW):
            s2.set(x, y, 5.0)
            i = y * VW + x
            s2.face[x + VX, y + VY] = faces[i % len(faces)]
            s2.shading[x + VX, y + VY] = shadings[i % len(shadings)]
    s2.sky(4, 4)


    # 3: two planes meeting in a kink at column 6 (1/z linear on each side), far away with linear depth
    # so that the planarity errors of the quadrants are 0 within the tie band. At (6, 4) the texel two to
    # the right is sky: the left quadrant (-1, 1) verifies more and wins the tie, giving the left plane's
    # normal; at (6, 2) the quadrants verify equally and the first, (1, 1), keeps the right plane's.
    s3 = Scene(3, 0, encoding=3)
    for y in range(VH):
        for x in range(VW):
            slope = 0.0004 if x <= 6 else -0.0004
            s3.set(x, y, 1.0 / (0.02 + slope * (x - 6) + 0.0002 * y))
    s3.sky(8, 4)

    # 4: shading normals without the renderer's face normals (flag 16 alone), on the tilted plane of
    # scene 1: reconstructed normals, and NaN or infinite shading normals count as none.
    s4 = Scene(4, 16)
    shadings = [(float("nan"), 0.0, 1.0), (0.3, 0.4, 0.866), (0.0, float("nan"), 0.0), (float("inf"), 0.0, 1.0),
                (-0.3, -0.4, -0.866), (0.0, 0.0, 0.0), (0.1, -0.2, 0.9)]
    for y in range(VH):
        for x in range(VW):
            s4.set(x, y, plane_depth(tilt, (0.0, 0.0, -5.0), x, y))
            s4.shading[x + VX, y + VY] = shadings[(y * VW + x) % len(shadings)]
    s4.sky(6, 3)
    return (s0, s1, s2, s3, s4)


if __name__ == "__main__":
    for scene in scenes():
        scene.emit()
