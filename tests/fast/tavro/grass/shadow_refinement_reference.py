"""Single-precision model of the grass shadow refinement (candidates, order, grid layout and range
numbers), and the random surfaces and focus boxes it is checked on.

Every float operation of the build is rounded to single precision as it happens, the grid extents
are computed in double precision, and the best candidates of a focus are found by sorting them all
(the build keeps a bounded heap instead). Prints each case as

    case <light x y z>
    focus <valid> <min x y z> <max x y z>          (two lines)
    surface <a x y z> <b x y z> <c x y z> <n x y z>  (one per surface)
    expect <cell size> <refined points> <patch count>
    patch <surface> <focus> <first> <columns> <rows> <spacing> <origin u v> <1/spacing> <score> <footprint 4>
    range <surface> <focus 0 number> <focus 1 number>  (surfaces with a patch only)
    end

with floats as float.hex() so that the C++ side reads the very same values.
"""
import math
import random
import struct
import sys

FLT_MAX = struct.unpack("f", struct.pack("I", 0x7F7FFFFF))[0]
FADE = 8.0
PER_FOCUS = 128
MAX_POINTS = 4096


def f32(x):
    if math.isnan(x) or math.isinf(x):
        return x
    try:
        return struct.unpack("f", struct.pack("f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def add(a, b):
    return f32(a + b)


def sub(a, b):
    return f32(a - b)


def mul(a, b):
    return f32(a * b)


def div(a, b):
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return f32(a / b)


def axis_of(n):
    axis, largest = 0, abs(n[0])
    for k in (1, 2):
        if abs(n[k]) > largest:
            axis, largest = k, abs(n[k])
    return axis


def plane(p, axis):
    if axis == 0:
        return (p[1], p[2])
    if axis == 1:
        return (p[2], p[0])
    return (p[0], p[1])


def triangle_rect(a, b, c, axis):
    pa, pb, pc = plane(a, axis), plane(b, axis), plane(c, axis)
    return (min(pa[0], pb[0], pc[0]), min(pa[1], pb[1], pc[1]), max(pa[0], pb[0], pc[0]),
            max(pa[1], pb[1], pc[1]))


def widened(fp):
    return (sub(fp[0], FADE), sub(fp[1], FADE), add(fp[2], FADE), add(fp[3], FADE))


def candidates(surfaces, box, k, light):
    found = []
    for s, (a, b, c, n) in enumerate(surfaces):
        d = add(add(mul(light[0], n[0]), mul(light[1], n[1])), mul(light[2], n[2]))
        if not math.isfinite(d) or abs(d) < 1e-6:
            continue
        axis = axis_of(n)
        lu, lv = plane(light, axis)
        fp = [math.inf, math.inf, -math.inf, -math.inf]
        ok, ahead = True, False
        for corner in range(8):
            x = box[1][0] if corner & 1 else box[0][0]
            y = box[1][1] if corner & 2 else box[0][1]
            z = box[1][2] if corner & 4 else box[0][2]
            dot = add(add(mul(sub(x, a[0]), n[0]), mul(sub(y, a[1]), n[1])), mul(sub(z, a[2]), n[2]))
            t = div(dot, d)
            cu, cv = plane((x, y, z), axis)
            u = sub(cu, mul(t, lu))
            v = sub(cv, mul(t, lv))
            if not (math.isfinite(u) and math.isfinite(v)):
                ok = False
                break
            ahead = ahead or t > 0.0
            fp = [min(fp[0], u), min(fp[1], v), max(fp[2], u), max(fp[3], v)]
        if not ok or not ahead:
            continue
        rect = triangle_rect(a, b, c, axis)
        if not all(math.isfinite(r) for r in rect):
            continue
        w = widened(fp)
        if rect[2] < w[0] or rect[0] > w[2] or rect[3] < w[1] or rect[1] > w[3]:
            continue
        cu = mul(add(fp[0], fp[2]), 0.5)
        cv = mul(add(fp[1], fp[3]), 0.5)
        du = sub(rect[0], cu) if cu < rect[0] else (sub(cu, rect[2]) if cu > rect[2] else 0.0)
        dv = sub(rect[1], cv) if cv < rect[1] else (sub(cv, rect[3]) if cv > rect[3] else 0.0)
        score = add(mul(du, du), mul(dv, dv))
        found.append({"surface": s, "focus": k, "score": score, "footprint": tuple(fp), "axis": axis})
    found.sort(key=lambda p: (p["score"], p["surface"]))
    return found[:PER_FOCUS]


def grid_rect(p, surfaces):
    a, b, c, _ = surfaces[p["surface"]]
    t = triangle_rect(a, b, c, p["axis"])
    w = widened(p["footprint"])
    return (max(t[0], w[0]), max(t[1], w[1]), min(t[2], w[2]), min(t[3], w[3]))


def contains(o, i):
    return o[0] <= i[0] and i[2] <= o[2] and o[1] <= i[1] and i[3] <= o[3]


def clamp_float(x):
    return f32(min(max(x, -FLT_MAX), FLT_MAX))


def layout(patches, surfaces, spacing):
    total = 0
    i = 0
    while i < len(patches):
        r = grid_rect(patches[i], surfaces)
        merged = False
        if i + 1 < len(patches) and patches[i + 1]["surface"] == patches[i]["surface"]:
            nr = grid_rect(patches[i + 1], surfaces)
            if contains(r, nr):
                merged = True
            elif contains(nr, r):
                r, merged = nr, True
        columns = max(math.ceil(r[2] / spacing) - math.floor(r[0] / spacing) + 1, 2)
        rows = max(math.ceil(r[3] / spacing) - math.floor(r[1] / spacing) + 1, 2)
        if columns > MAX_POINTS or rows > MAX_POINTS or columns * rows > MAX_POINTS - total:
            return None
        values = {"spacing": spacing, "origin": (clamp_float(math.floor(r[0] / spacing) * spacing),
                                                 clamp_float(math.floor(r[1] / spacing) * spacing)),
                  "inverse": f32(1.0 / spacing), "address": (total, columns, rows)}
        patches[i].update(values)
        total += columns * rows
        if merged:
            i += 1
            patches[i].update(values)
        i += 1
    return total


def build(surfaces, foci, light):
    patches = []
    if surfaces:
        for k in (0, 1):
            if foci[k][0]:
                patches += candidates(surfaces, (foci[k][1], foci[k][2]), k, light)
    ranges = [[0, 0] for _ in surfaces]
    spacing = 4.0
    if not patches:
        return spacing, 0, patches, ranges
    patches.sort(key=lambda p: (p["surface"], p["focus"]))
    total = layout(patches, surfaces, spacing)
    while total is None:
        spacing = f32(spacing * 2.0)
        total = layout(patches, surfaces, spacing)
    for j, p in enumerate(patches):
        ranges[p["surface"]][p["focus"]] = j + 1
    return spacing, total, patches, ranges


def vec(rng, lo, hi):
    return tuple(f32(rng.uniform(lo, hi)) for _ in range(3))


def normal_of(a, b, c):
    e1 = [sub(b[k], a[k]) for k in range(3)]
    e2 = [sub(c[k], a[k]) for k in range(3)]
    n = (sub(mul(e1[1], e2[2]), mul(e1[2], e2[1])), sub(mul(e1[2], e2[0]), mul(e1[0], e2[2])),
         sub(mul(e1[0], e2[1]), mul(e1[1], e2[0])))
    length = f32(math.sqrt(add(add(mul(n[0], n[0]), mul(n[1], n[1])), mul(n[2], n[2]))))
    if length == 0.0:
        return (0.0, 0.0, 0.0)
    return tuple(div(x, length) for x in n)


def make_case(rng, index):
    # Terrain-like triangles around the origin, some steep, some tiny, some huge; a few surfaces with
    # tied axes or parallel to the light; boxes above, below and around them.
    light = normal_of((0.0, 0.0, 0.0), vec(rng, -1, 1), vec(rng, -1, 1))
    if index % 3 == 0:
        light = (f32(rng.uniform(-0.3, 0.3)), f32(rng.uniform(-0.3, 0.3)), 1.0)
    count = [20, 150, 300, 60][index % 4]
    extent = [100.0, 400.0, 60.0, 2000.0][index % 4]
    surfaces = []
    for s in range(count):
        centre = vec(rng, -extent, extent)
        size = [2.0, 30.0, 300.0][rng.randrange(3)]
        a = tuple(add(centre[k], f32(rng.uniform(-size, size))) for k in range(3))
        b = tuple(add(centre[k], f32(rng.uniform(-size, size))) for k in range(3))
        c = tuple(add(centre[k], f32(rng.uniform(-size, size))) for k in range(3))
        n = normal_of(a, b, c)
        kind = rng.randrange(10)
        if kind == 0:
            n = (f32(0.6), f32(-0.6), f32(0.52915))  # tied x and y
        elif kind == 1:
            n = (n[0], n[1], n[2]) if rng.randrange(2) else (f32(0.0), f32(0.0), f32(0.0))
        surfaces.append((a, b, c, n))
    foci = []
    for k in range(2):
        valid = rng.randrange(5) != 0
        lo = vec(rng, -extent * 0.5, extent * 0.5)
        size = [5.0, 40.0, 200.0][rng.randrange(3)]
        hi = tuple(add(lo[j], f32(rng.uniform(0.0, size))) for j in range(3))
        foci.append((valid, lo, hi))
    if index % 5 == 4:
        foci[1] = (foci[0][0], tuple(sub(x, 1.0) for x in foci[0][1]), tuple(add(x, 1.0) for x in foci[0][2]))
    return light, foci, surfaces


def h(x):
    return float(x).hex()


def main():
    cases = int(sys.argv[1]) if len(sys.argv) > 1 else 40
    rng = random.Random(20261220)
    out = []
    for index in range(cases):
        light, foci, surfaces = make_case(rng, index)
        spacing, total, patches, ranges = build(surfaces, foci, light)
        out.append("case " + " ".join(h(x) for x in light))
        for valid, lo, hi in foci:
            out.append("focus %d %s %s" % (1 if valid else 0, " ".join(h(x) for x in lo), " ".join(h(x) for x in hi)))
        for a, b, c, n in surfaces:
            out.append("surface " + " ".join(h(x) for x in a + b + c + n))
        out.append("expect %s %d %d" % (h(spacing), total, len(patches)))
        for p in patches:
            out.append("patch %d %d %d %d %d %s %s %s %s %s %s" % (
                p["surface"], p["focus"], p["address"][0], p["address"][1], p["address"][2], h(p["spacing"]),
                h(p["origin"][0]), h(p["origin"][1]), h(p["inverse"]), h(p["score"]),
                " ".join(h(x) for x in p["footprint"])))
        for s, r in enumerate(ranges):
            if r != [0, 0]:
                out.append("range %d %d %d" % (s, r[0], r[1]))
        out.append("end")
    print("\n".join(out))


if __name__ == "__main__":
    main()
