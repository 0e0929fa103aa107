"""Primary colour of one native directional light, as per-fragment surface lighting computes it, in float32.

Arguments: material diffuse (3), light diffuse (3), resolved ambient (3), tint (3), normal (3) and the
direction toward the light (3). Without the environment and scene lights the colour is
byteround(min(|(max(n.l, 0) * light * material + ambient) * tint|, 1)).
"""
import sys

import numpy as np

v = np.array(list(map(float, sys.argv[1:19])), dtype=np.float32).reshape(6, 3)
material, light, ambient, tint, normal, direction = v
lit = np.float32(max(np.dot(normal, direction), np.float32(0.0)))
color = np.minimum(np.abs((lit * light * material + ambient) * tint), np.float32(1.0))
rounded = np.floor(color * np.float32(255.0) + np.float32(0.5)) / np.float32(255.0)
print(" ".join(repr(float(c)) for c in rounded.astype(np.float32)))
