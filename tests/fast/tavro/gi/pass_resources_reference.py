"""Model of the diffuse GI pass buffer table.

Arguments: buffer_w buffer_h viewport_w viewport_h output_w output_h shading hierarchy work_scale
filter_levels hierarchy_levels previous_positions surface_ids parameter_bytes.
Prints one line "id required bytes" per buffer, then "cells C", "pass B" and "output B"."""
import math
import sys

(bw, bh, vw, vh, ow, oh, shading, hier, scale, flevels, hlevels, prev, sid, params) = map(int, sys.argv[1:15])
N, V = bw * bh, vw * vh
O = ow * oh if scale >= 2 else N
W = scale >= 2
L = min(max(hlevels, 1), 8)
cells = sum(math.ceil(vw / 2 ** l) * math.ceil(vh / 2 ** l) for l in range(L)) if hier else 0
# (element bytes, elements, lifetime, required)
rows = [
    (4, N, "frame", True), (4, N, "frame", True), (16, N, "frame", True), (16, N, "frame", True),
    (8, V, "frame", True), (16, V, "frame", bool(prev)), (4, V, "frame", bool(sid)), (8, O, "frame", W),
    (16, N, "frame", bool(shading)), (4, O, "frame", W and bool(shading)), (48, cells, "pass", bool(hier)),
] + [(16, V, "pass", True)] * 4 + [(8, V, "pass", True), (16, V, "pass", True), (16, V, "pass", True)] + [
    (16, V, "pass", flevels > 0), (16, V, "pass", flevels > 0), (8, V, "pass", flevels > 0),
    (8, V, "pass", flevels > 0), (16, V, "pass", bool(shading)), (64, V, "history", True),
    (64, V, "history", True), (1, params, "persistent", True), (16, 1, "persistent", True),
]
assert len(rows) == 27
total = 0
for i, (eb, n, life, req) in enumerate(rows):
    b = eb * n if req else 0
    total += b
    print(i, int(req), b, life)
print("cells", cells)
print("pass", total)
print("output", 12 * O)
