"""Colour of the physically based text for one vertex light over a 4 x 4 target, in float64.

Arguments: light direction (3), light radiance (3), material diffuse (3), resolved ambient (3), base
colour factor (3), dielectric f0, roughness, metallic, occlusion, specular weight.

The texture-0 colour is white, the normal map the flat texel (128, 128, 255); the view vector of pixel
(column c, row r) is (10 - 20 x, 5, 10 - 20 y) at x = (c + 0.5) / 4, y = (r + 0.5) / 4 and the
geometric normal is +y, so the tangent frame is (+x, -z, +y). Prints 16 lines of encoded rgb.
"""
import math
import sys

a = list(map(float, sys.argv[1:]))
light, radiance, material, ambient, base = (a[0:3], a[3:6], a[6:9], a[9:12], a[12:15])
dielectric, roughness, metallic, occlusion, specular_weight = a[15:20]


def unit(v):
    length = math.sqrt(sum(c * c for c in v))
    return [c / length for c in v] if length * length > 1e-20 else [0.0, 0.0, 0.0]


def dot(x, y):
    return sum(p * q for p, q in zip(x, y))


def decode(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def encode(c):
    c = max(c, 0.0)
    return c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1.0 / 2.4) - 0.055


def ggx(n, v, l, albedo, f0):
    h = unit([p + q for p, q in zip(v, l)])
    n_l, n_v, n_h, v_h = max(dot(n, l), 0.0), max(dot(n, v), 0.0), max(dot(n, h), 0.0), max(dot(v, h), 0.0)
    fresnel = [f + (1.0 - f) * (1.0 - v_h) ** 5 for f in f0]
    alpha = roughness * roughness
    alpha2 = alpha * alpha
    d = n_h * n_h * (alpha2 - 1.0) + 1.0
    distribution = alpha2 / max(3.14159265359 * d * d, 1e-8)
    visibility = 0.5 / max(n_l * math.sqrt(n_v * n_v * (1.0 - alpha2) + alpha2) +
                           n_v * math.sqrt(n_l * n_l * (1.0 - alpha2) + alpha2), 1e-6)
    diffuse = [(1.0 - f) * (1.0 - metallic) * c * n_l for f, c in zip(fresnel, albedo)]
    specular = [f * 3.14159265359 * distribution * visibility * n_l * specular_weight for f in fresnel]
    return diffuse, specular


m = 128.0 / 255.0 * 2.0 - 1.0
mapped = [m, m, 255.0 / 255.0 * 2.0 - 1.0]
n = unit([mapped[0], mapped[2], -mapped[1]])
albedo = [decode(1.0) * b for b in base]
f0 = [dielectric + (c - dielectric) * metallic for c in albedo]
l = light
ao = 1.0  # the occlusion texel is 1, whatever the strength
for row in range(4):
    for column in range(4):
        x, y = (column + 0.5) / 4.0, (row + 0.5) / 4.0
        v = unit([10.0 - 20.0 * x, 5.0, 10.0 - 20.0 * y])
        diffuse, specular = ggx(n, v, l, albedo, f0)
        lit = [(d + s) * r * md + am * c * (1.0 - metallic) * ao
               for d, s, r, md, am, c in zip(diffuse, specular, radiance, material, ambient, albedo)]
        print(" ".join(repr(min(max(encode(max(c, 0.0)), 0.0), 1.0)) for c in lit))
