"""Primary colour of a face under the scene environment, as per-fragment surface lighting computes it, in
float32: the light that reaches the face lights its display-encoded material in linear light.

Arguments: material diffuse (3), the ambient light reaching the face (3), the key light's colour (3) and
intensity (1), the normal (3) and the direction toward the key light (3). The light is
ambient + max(n.l, 0) * intensity * key; a channel of the material above 0 shows
byteround(min(encode(min(light * decode(material), 1)), 1)), one at 0 shows 0.
"""
import sys

import numpy as np

v = np.array(list(map(float, sys.argv[1:17])), dtype=np.float32)
material, ambient, key = v[0:3], v[3:6], v[6:9]
intensity, normal, direction = v[9], v[10:13], v[13:16]


def decode(c):
    return np.where(c > np.float32(0.04045), ((c + np.float32(0.055)) / np.float32(1.055)) ** np.float32(2.4),
                    c / np.float32(12.92)).astype(np.float32)


def encode(c):
    return np.where(c > np.float32(0.0031308), np.float32(1.055) * c ** np.float32(1.0 / 2.4) - np.float32(0.055),
                    c * np.float32(12.92)).astype(np.float32)


light = ambient + np.float32(max(np.dot(normal, direction), np.float32(0.0))) * intensity * key
color = np.where(material > 0, encode(np.minimum(light * decode(material), np.float32(1.0))), np.float32(0.0))
rounded = np.floor(np.minimum(color, np.float32(1.0)) * np.float32(255.0) + np.float32(0.5)) / np.float32(255.0)
print(" ".join(repr(float(c)) for c in rounded.astype(np.float32)))
