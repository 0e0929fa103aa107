"""Model of the diffuse GI guide adapter's arithmetic.

  texel <flags> <scale> <phase> <encoding> <near> <far> <mx> <my>, then one line per texel on stdin:
      d g0 g1 g2 g3 s0 s1 s2 s3 m0 m1 n0 n1 n2 n3
    prints "class depth r g b nx ny nz nw mx my guide0 guide1 sx sy sz sw shading_guide" per texel
    (single precision, as the kernel computes).
  camera <coordinates> <wbuffer> <j0> <j1> <near> <far> P0..P15
    prints the encoding, near, far and the six UV-to-ray values.
  reproject P0..P15 PREV0..PREV15 INVCUR0..INVCUR15
    prints "none" or the nine rotation values and the three translation values.
"""
import struct
import sys

import numpy as np

f32 = np.float32


def bits(v):
    return struct.unpack("<I", struct.pack("<f", float(v)))[0]


def decode_geometry(code):
    if code == 0:
        return np.zeros(3, dtype=f32)
    px = f32(code & 0xFFFF) / f32(65535) * f32(2) - f32(1)
    py = f32(code >> 16) / f32(65535) * f32(2) - f32(1)
    x, y, z = px, py, f32(1) - abs(px) - abs(py)
    fold = max(-z, f32(0))
    x = x - fold if x >= 0 else x + fold
    y = y - fold if y >= 0 else y + fold
    length = np.sqrt(x * x + y * y + z * z, dtype=f32)
    return np.array([x / length, y / length, z / length], dtype=f32)


def quantise(c):
    return int(np.floor(np.clip(c * f32(0.5) + f32(0.5), f32(0), f32(1)) * f32(65534) + f32(0.5))) + 1


def encode(n):
    s = abs(n[0]) + abs(n[1]) + abs(n[2])
    if not (s > 0) or not np.isfinite(s):
        return 0
    u, v = n[0] / s, n[1] / s
    if n[2] < 0:
        su = f32(1) if u >= 0 else f32(-1)
        sv = f32(1) if v >= 0 else f32(-1)
        u, v = (f32(1) - abs(v)) * su, (f32(1) - abs(u)) * sv
    return quantise(u) | (quantise(v) << 16)


def srgb(c):
    return c / f32(12.92) if c <= f32(0.04045) else f32(np.power((c + f32(0.055)) / f32(1.055), f32(2.4), dtype=f32))


def texel(args):
    flags, _scale, _phase, encoding = (int(a) for a in args[:4])
    near, far, mx, my = (f32(a) for a in args[4:8])
    with np.errstate(all="ignore"):
        for line in sys.stdin:
            v = line.split()
            if not v:
                continue
            d = f32(v[0])
            g = [int(x) for x in v[1:5]]
            s = [f32(x) for x in v[5:9]]
            m = [f32(x) for x in v[9:11]]
            ng = [f32(x) for x in v[11:15]]
            cls = 3 if not (d < 1) else (1 if s[3] > 0 else 0)
            n = decode_geometry(g[1]) if g[2] != 0 else np.zeros(3, dtype=f32)
            has_n = bool(np.any(n != 0))
            z = near + d * (far - near) if encoding == 3 else near * far / (far - d * (far - near))
            receiver = cls == 1 and z > 0 and np.isfinite(z) and has_n
            guide = (bits(z), encode(n)) if (flags & 1) and receiver else (0, 0)
            sn = np.zeros(3, dtype=f32)
            shading_guide = 0
            shading = [0.0] * 4
            if flags & 2:
                raw = np.array([c * f32(2) - f32(1) for c in ng[:3]], dtype=f32)
                length2 = raw[0] * raw[0] + raw[1] * raw[1] + raw[2] * raw[2]
                if ng[3] > 0 and length2 > f32(0.0625) and np.isfinite(length2):
                    sn = raw / np.sqrt(length2, dtype=f32)
                    if sn[0] * n[0] + sn[1] * n[1] + sn[2] * n[2] < 0:
                        sn = -sn
                if (flags & 1) and receiver:
                    shading_guide = encode(sn)
                shading = [sn[0], sn[1], sn[2], 1.0 if np.any(sn != 0) else 0.0]
            rad = [srgb(f32(np.fmod(np.floor(c * f32(65535) + f32(0.5)), f32(256))) / f32(255)) for c in s[:3]]
            out = [cls, d] + rad + [n[0], n[1], n[2], 1.0 if has_n else 0.0, m[0] * mx, m[1] * my]
            out += list(guide) + shading + [shading_guide]
            print(" ".join(repr(float(x)) if isinstance(x, (float, np.floating)) else str(x) for x in out))


def camera(args):
    coords, wbuffer = int(args[0]), int(args[1])
    j0, j1, near, far = (float(np.float32(a)) for a in args[2:6])
    p = [float(np.float32(a)) for a in args[6:22]]
    sx, sy = (1.0, -2.0) if coords & 1 else (-1.0, 2.0)
    rays = [0.0, sy / p[0], (sx + p[8] - sy * j1) / p[0], 2.0 / p[5], 0.0, (p[9] - 1.0 - 2.0 * j0) / p[5]]
    print(3 if wbuffer else 1, repr(near), repr(far), " ".join(repr(r) for r in rays))


def matrix(values):
    return np.array([float(np.float32(v)) for v in values], dtype=np.float64).reshape(4, 4).T


def reproject(args):
    p, prev, invcur = matrix(args[0:16]), matrix(args[16:32]), matrix(args[32:48])
    try:
        m = np.linalg.inv(p) @ prev @ invcur @ p
    except np.linalg.LinAlgError:
        print("none")
        return
    r = m[:3, :3]
    ok = all(abs(m[3, c]) <= 1e-3 for c in range(3)) and abs(m[3, 3] - 1) <= 1e-3
    gram = r @ r.T
    ok = ok and all(abs(gram[i, j] - (1 if i == j else 0)) <= 1e-3 for i in range(3) for j in range(3))
    ok = ok and all(np.isfinite(m[i, 3]) for i in range(4))
    if not ok:
        print("none")
        return
    print(" ".join(repr(float(x)) for x in list(r.reshape(9)) + list(m[:3, 3])))


{"texel": texel, "camera": camera, "reproject": reproject}[sys.argv[1]](sys.argv[2:])
