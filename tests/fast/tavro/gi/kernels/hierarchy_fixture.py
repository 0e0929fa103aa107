#!/usr/bin/env python3
"""Scenes for the depth-hierarchy kernels and the cells they must build, in double precision.

Uses the viewport, camera and normal reconstruction of normal_fixture.py. Prints:
  0 scene x y depth class r g b          one line per buffer texel (the inputs)
  1 scene level x y e0.xyzw e1.xyzw e2.xyzw   one line per cell (e0.w as the integer flags word)
  2 scene cell k sh.xyzw                 one line per SH value (order 2)
"""
import math

import normal_fixture as nf

PLANE_TOLERANCE = 0.01
NORMAL_COSINE = 0.99
SH_COUNT = 9
INF = float("inf")

SKY, UNAVAILABLE, GEOMETRY, PLANAR, TWO_SIDED = 8, 16, 1, 2, 4


def sh_basis(n, k):
    x, y, z = n
    return [0.28209479177387814, 0.4886025119029199 * y, 0.4886025119029199 * z, 0.4886025119029199 * x,
            1.0925484305920792 * x * y, 1.0925484305920792 * y * z, 0.31539156525252005 * (3 * z * z - 1),
            1.0925484305920792 * x * z, 0.5462742152960396 * (x * x - y * y)][k]


def clamped_cosine(k):
    return math.pi if k == 0 else (2.0943951023931957 if k <= 3 else 0.78539816339744831)


def levels():
    sizes = []
    w, h = nf.VW, nf.VH
    first = 0
    for l in range(8):
        sizes.append((w, h, first))
        first += w * h
        if w == 1 and h == 1:
            break
        w, h = (w + 1) // 2, (h + 1) // 2
    return sizes


def level0(scene, radiance):
    cells = {}
    sh = {}
    for y in range(nf.VH):
        for x in range(nf.VW):
            c, z = scene.texel(x, y)
            flags, zmin, zmax = 0, INF, -INF
            plane, normal, rad, has_normal = (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), False
            n = (0.0, 0.0, 0.0)
            if c == 3:
                flags = SKY
            elif c not in (1, 2):
                flags = UNAVAILABLE
            else:
                n = scene.expected(x, y)[0][:3]
                zmin = zmax = z
                if not nf.dot(n, n) > 0:
                    flags = UNAVAILABLE
                else:
                    flags, has_normal, rad = GEOMETRY, True, radiance[x + nf.VX, y + nf.VY]
                    u, v = (x + 0.5) / nf.VW, (y + 0.5) / nf.VH
                    rx = nf.AX * u + nf.BX * v + nf.CX
                    ry = nf.AY * u + nf.BY * v + nf.CY
                    d = (n[0] * rx + n[1] * ry - n[2]) * z
                    gx = (n[0] * nf.AX + n[1] * nf.AY) / (nf.VW * d)
                    gy = (n[0] * nf.BX + n[1] * nf.BY) / (nf.VH * d)
                    if d < 0:
                        flags |= PLANAR | (TWO_SIDED if c == 2 else 0)
                        plane, normal = (1.0 / z, gx, gy), n
            cells[0, x, y] = (plane, flags, 1, normal, zmin, rad, zmax)
            for k in range(SH_COUNT):
                pk = clamped_cosine(k) * sh_basis(n, k)
                sh[0, x, y, k] = (rad[0] * pk, rad[1] * pk, rad[2] * pk, pk) if has_normal else (0.0,) * 4
    return cells, sh


def reduce(cells, sh, sizes, l):
    w, h, _ = sizes[l]
    bw, bh, _ = sizes[l - 1]
    size, child = 2 ** l, 2 ** (l - 1)
    for y in range(h):
        for x in range(w):
            xc, yc = x * size + size / 2, y * size + size / 2
            count, flags, all_geo, all_planar, two, kids = 0, 0, True, True, 0, []
            zmin, zmax, sw, sgx, sgy, sn, srad = INF, -INF, 0.0, 0.0, 0.0, [0.0] * 3, [0.0] * 3
            shs = [[0.0] * 4 for _ in range(SH_COUNT)]
            for b in (0, 1):
                for a in (0, 1):
                    cx, cy = 2 * x + a, 2 * y + b
                    if cx >= bw or cy >= bh:
                        continue
                    plane, cf, cn, normal, czmin, rad, czmax = cells[l - 1, cx, cy]
                    count += cn
                    flags |= cf & (SKY | UNAVAILABLE)
                    all_geo = all_geo and bool(cf & GEOMETRY)
                    all_planar = all_planar and bool(cf & PLANAR)
                    two += 1 if cf & TWO_SIDED else 0
                    zmin, zmax = min(zmin, czmin), max(zmax, czmax)
                    if cf & PLANAR:
                        xk, yk = cx * child + child / 2, cy * child + child / 2
                        sw += plane[0] + plane[1] * (xc - xk) + plane[2] * (yc - yk)
                        sgx += plane[1]
                        sgy += plane[2]
                        sn = [sn[i] + normal[i] for i in range(3)]
                    srad = [srad[i] + rad[i] * cn for i in range(3)]
                    for k in range(SH_COUNT):
                        shs[k] = [shs[k][i] + sh[l - 1, cx, cy, k][i] for i in range(4)]
                    kids.append((cx, cy))
            if all_geo and kids:
                flags |= GEOMETRY
            planar, plane_out, normal_out, rad_out = False, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), (0.0, 0.0, 0.0)
            if kids and all_geo and all_planar and (two == 0 or two == len(kids)):
                cw, cgx, cgy = sw / len(kids), sgx / len(kids), sgy / len(kids)
                length = math.sqrt(sum(v * v for v in sn))
                if length > 0:
                    cnorm = tuple(v / length for v in sn)
                    planar = True
                    for cx, cy in kids:
                        plane, _, _, normal, _, _, _ = cells[l - 1, cx, cy]
                        if not nf.dot(normal, cnorm) >= NORMAL_COSINE:
                            planar = False
                            break
                        x0, y0 = cx * child, cy * child
                        xk, yk = x0 + child / 2, y0 + child / 2
                        for corner in range(4):
                            px = x0 + (child if corner & 1 else 0)
                            py = y0 + (child if corner & 2 else 0)
                            wc = cw + cgx * (px - xc) + cgy * (py - yc)
                            wk = plane[0] + plane[1] * (px - xk) + plane[2] * (py - yk)
                            if not (wc > 0 and abs(wk - wc) <= PLANE_TOLERANCE * wc):
                                planar = False
                                break
                        if not planar:
                            break
                    if planar:
                        plane_out, normal_out = (cw, cgx, cgy), cnorm
                        rad_out = tuple(v / count for v in srad)
            if planar:
                flags |= PLANAR | (TWO_SIDED if two > 0 else 0)
            cells[l, x, y] = (plane_out, flags, count, normal_out, zmin, rad_out, zmax)
            for k in range(SH_COUNT):
                sh[l, x, y, k] = tuple(shs[k])


def build(index, scene, radiance):
    for y in range(nf.BH):
        for x in range(nf.BW):
            r = radiance[x, y]
            print(0, index, x, y, repr(scene.depth[x, y]), scene.cls[x, y], repr(r[0]), repr(r[1]), repr(r[2]))
    sizes = levels()
    cells, sh = level0(scene, radiance)
    for l in range(1, len(sizes)):
        reduce(cells, sh, sizes, l)
    for (l, x, y), (plane, flags, count, normal, zmin, rad, zmax) in sorted(cells.items()):
        word = flags | (count << 8)
        values = list(plane) + [word] + list(normal) + [zmin] + list(rad) + [zmax]
        print(1, index, l, x, y, " ".join(repr(float(v)) for v in values))
        cell = sizes[l][2] + y * sizes[l][0] + x
        for k in range(SH_COUNT):
            print(2, index, cell, k, " ".join(repr(float(v)) for v in sh[l, x, y, k]))


def main():
    # A: the fronto-parallel plane of normal_fixture.py, lit evenly: planar on every level.
    plane = nf.scenes()[0]
    even = {(x, y): (1.0, 0.5, 0.25) for y in range(nf.BH) for x in range(nf.BW)}
    build(0, plane, even)
    # B: a tilted plane whose three left columns are two-sided, a sky column on the right, a one-pixel
    # pillar in front, and radiance rising to the right.
    scene = nf.Scene(1, 0)
    tilt = nf.normalize((0.3, 0.4, 0.866))
    for y in range(nf.VH):
        for x in range(nf.VW):
            scene.set(x, y, nf.plane_depth(tilt, (0.0, 0.0, -5.0), x, y), 2 if x < 3 else 1)
    for y in range(nf.VH):
        scene.sky(12, y)
    scene.set(6, 4, 3.0)
    ramp = {(x, y): (0.1 * x, 0.05 * y, 0.5) for y in range(nf.BH) for x in range(nf.BW)}
    build(1, scene, ramp)


if __name__ == "__main__":
    main()
