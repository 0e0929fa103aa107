"""Coverage of grass blades in a 128 x 128 target: the blade point of the vertex program (shape,
bend and width, camera-facing single plane, no wind) projected with clip x = world x / 64 - 1 and
clip y = world y / 64 - 1, its triangles following the blade index numbering. Prints 128 rows of
128 characters, row 0 first: "1" where the 1-pixel disc around the pixel centre lies inside a
blade, "0" where it lies wholly outside every blade, "?" otherwise.

Arguments: segments curvature droop variation twist max_bend eye_x eye_z, then per blade
x y z height half_width phase bend_x bend_z axis_x axis_z."""

import math
import sys


def blade_points(segments, shape, max_bend, eye, blade):
    curvature, droop, variation, twist = shape
    x, y, z, height, half_width, phase, bend_x, bend_z, axis_x, axis_z = blade
    length = math.hypot(axis_x, axis_z)
    instance = (axis_x / length, axis_z / length) if length > 1e-6 else (1.0, 0.0)
    qx, qz = x - eye[0], z - eye[1]
    q = math.hypot(qx, qz)
    facing = (qz / q, -qx / q) if q > 1e-6 else (1.0, 0.0)
    bend = (bend_x, bend_z)
    bl = math.hypot(*bend)
    if bl > max_bend and bl > 1e-6:
        bend = (bend[0] * max_bend / bl, bend[1] * max_bend / bl)
    bend = (bend[0] * height, bend[1] * height)
    random = math.sin(phase * 12.9898 + 4.1414) * 43758.5453
    random -= math.floor(random)
    sr = 2.0 * random - 1.0

    def turn(v, angle):
        c, s = math.cos(angle), math.sin(angle)
        return (v[0] * c - v[1] * s, v[0] * s + v[1] * c)

    d = turn(instance, sr * variation * math.pi)
    side = (-d[1], d[0])
    curve = curvature * (1.0 + sr * variation)
    points = []
    for local in range(2 * segments + 1):
        h = (local // 2) / segments
        s = 0.0 if local == 2 * segments else (-1.0 if local % 2 == 0 else 1.0)
        bend_factor = h * (0.65 + 0.35 * h)
        width_factor = 0.0 if h >= 1.0 else 1.0 - 0.75 * h
        wave = 0.35 * variation * math.sin(math.pi * h + phase) * h * h
        horizontal = (d[0] * curve * h * h + side[0] * wave, d[1] * curve * h * h + side[1] * wave)
        vertical = h - droop * h ** 3
        axis = turn(facing, twist * sr * h * h)
        px = x + horizontal[0] * height + bend[0] * bend_factor + axis[0] * half_width * width_factor * s
        py = y + vertical * height
        points.append((px, py))
    return points


def triangles(segments):
    result = []
    for k in range(segments - 1):
        a = 2 * k
        result += [(a, a + 1, a + 2), (a + 1, a + 3, a + 2)]
    a = 2 * (segments - 1)
    result.append((a, a + 1, a + 2))
    return result


def inside(tri, p):
    (ax, ay), (bx, by), (cx, cy) = tri

    def edge(x0, y0, x1, y1):
        return (x1 - x0) * (p[1] - y0) - (y1 - y0) * (p[0] - x0)

    e = (edge(ax, ay, bx, by), edge(bx, by, cx, cy), edge(cx, cy, ax, ay))
    return all(v >= 0 for v in e) or all(v <= 0 for v in e)


def main():
    values = [float(v) for v in sys.argv[1:]]
    segments = int(values[0])
    shape = values[1:5]
    max_bend = values[5]
    eye = (values[6], values[7])
    blades = [values[i:i + 10] for i in range(8, len(values), 10)]
    tris = []
    for blade in blades:
        pts = blade_points(segments, shape, max_bend, eye, blade)
        for t in triangles(segments):
            tri = [pts[i] for i in t]
            area = (tri[1][0] - tri[0][0]) * (tri[2][1] - tri[0][1]) - (tri[1][1] - tri[0][1]) * (tri[2][0] - tri[0][0])
            if abs(area) > 1e-9:
                tris.append(tri)
    offsets = [(0.0, 0.0)] + [(math.cos(k * math.pi / 8), math.sin(k * math.pi / 8)) for k in range(16)]
    for row in range(128):
        line = []
        for column in range(128):
            samples = [any(inside(t, (column + 0.5 + dx, row + 0.5 + dy)) for t in tris) for dx, dy in offsets]
            line.append("1" if all(samples) else "0" if not any(samples) else "?")
        print("".join(line))


main()
