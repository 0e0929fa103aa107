"""Expected depths of the directional shadow pages of a triangle scene, compared with read-back images.

Input (argv[1], whitespace-separated numbers):
  resolution tiles tile pages_per_row
  16 floats: world-to-light matrix, column-major (element 4c + r is row r, column c)
  triangle count, then 9 floats per triangle (world positions)
  update count, then per update: cell_size cell_x cell_y physical_page
argv[2], argv[3]: the slot texture (resolution^2 floats) and the atlas (resolution * tiles x resolution floats).

A page's cell (cell_x, cell_y) of size cell_size covers texels 3..130 of its 134; texel (i, j) of the page
sits at light-space ((i + 0.5 - 3) / 128 + cell_x) * cell_size, and likewise for j, so rows grow with
light-space y. Texels within 1.5 texels of any triangle edge are not compared (rasterisation rules decide
them); every other texel holds the nearest covering depth, or 1.0 where nothing covers it.
Prints one line per mismatch (at most 20) and exits 1 when there is any.
"""

import sys

import numpy as np

PAGE = 134
GUARD = 3
INNER = 128
MARGIN = 1.5
TOLERANCE = 1e-5


def main():
    values = open(sys.argv[1]).read().split()
    position = 0

    def take(n):
        nonlocal position
        out = [float(v) for v in values[position:position + n]]
        position += n
        return out

    resolution, tiles, tile, per_row = (int(v) for v in take(4))
    matrix = np.array(take(16), dtype=np.float64).reshape(4, 4).T  # rows, columns
    triangles = []
    for _ in range(int(take(1)[0])):
        corners = np.array(take(9), dtype=np.float64).reshape(3, 3)
        light = (matrix @ np.hstack([corners, np.ones((3, 1))]).T).T[:, :3]
        triangles.append(light)
    updates = [take(4) for _ in range(int(take(1)[0]))]

    slot = np.fromfile(sys.argv[2], dtype=np.float32).reshape(resolution, resolution)
    atlas = np.fromfile(sys.argv[3], dtype=np.float32).reshape(resolution, resolution * tiles)

    mismatches = 0
    compared = 0
    covered = 0
    for cell_size, cell_x, cell_y, physical in updates:
        physical = int(physical)
        x0 = physical % per_row * PAGE
        y0 = physical // per_row * PAGE
        texel = cell_size / INNER
        idx = (np.arange(PAGE) + 0.5 - GUARD) / INNER
        u = (idx[None, :] + cell_x) * cell_size  # [row, column]
        v = (idx[:, None] + cell_y) * cell_size
        u = np.broadcast_to(u, (PAGE, PAGE))
        v = np.broadcast_to(v, (PAGE, PAGE))
        expected = np.ones((PAGE, PAGE))
        unsure = np.zeros((PAGE, PAGE), dtype=bool)
        for light in triangles:
            a, b, c = light
            area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
            if abs(area) < 1e-9 * max(1.0, cell_size * cell_size):
                continue  # edge-on to the light: draws nothing
            inside = np.full((PAGE, PAGE), np.inf)
            for p, q in ((a, b), (b, c), (c, a)):
                edge = np.array([q[0] - p[0], q[1] - p[1]])
                length = np.hypot(edge[0], edge[1])
                signed = (edge[0] * (v - p[1]) - edge[1] * (u - p[0])) / length
                inside = np.minimum(inside, signed if area > 0 else -signed)
            unsure |= np.abs(inside) < MARGIN * texel
            w1 = ((u - a[0]) * (c[1] - a[1]) - (v - a[1]) * (c[0] - a[0])) / area
            w2 = ((b[0] - a[0]) * (v - a[1]) - (b[1] - a[1]) * (u - a[0])) / area
            depth = a[2] + w1 * (b[2] - a[2]) + w2 * (c[2] - a[2])
            hit = (inside >= MARGIN * texel) & (depth >= 0.0) & (depth <= 1.0)
            expected = np.where(hit, np.minimum(expected, depth), expected)
        for name, image, offset in (("slot", slot, 0), ("atlas", atlas, tile * resolution)):
            got = image[y0:y0 + PAGE, x0 + offset:x0 + offset + PAGE].astype(np.float64)
            wrong = (~unsure) & (np.abs(got - expected) > TOLERANCE)
            compared += int((~unsure).sum())
            covered += int(((~unsure) & (expected < 1.0)).sum())
            for j, i in zip(*np.nonzero(wrong)):
                if mismatches < 20:
                    print(f"{name} page {physical} texel ({i},{j}): got {got[j, i]:.7f} expected {expected[j, i]:.7f}")
                mismatches += 1
    print(f"compared {compared} covered {covered} mismatches {mismatches}")
    return 1 if mismatches or covered == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
