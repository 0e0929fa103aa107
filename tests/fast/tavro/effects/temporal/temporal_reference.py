"""Double-precision reference of the temporal path.

Arguments: input.json output.json. Input: {"inverses": [16 floats column-major, ...],
"motions": [{"uv", "depth", "current", "previous", "eye", "forward"}, ...]}, matrices column-major.
Output: {"inverses": [16 floats or null], "motions": [[du, dv] or null]}.
Optional "taa": [{"width", "height", "current", "history", "motion" (row-major RGBA texels), "weight",
"expansion", "sharpness", "history_valid"}, ...] gives "taa": [resolved RGBA texels, ...].
Optional "motion_images": [{"width", "height", "depth" (row-major), "reactive" (row-major material alpha),
"rigid" (row-major RGBA), "inverse", "previous", "eye", "forward", "near", "far", "convention",
"history_valid", "jitter" [cx, cy, px, py], "orientation"}, ...] gives "motion_images": [RGBA texels, ...].
Optional "guides": [{"width", "height", "source_width", "source_height", "depth", "motion" (RGBA), "reactive",
"correction"}, ...] gives "guides": [{"depth", "motion", "reactive"}, ...] at width x height.
"""
import json
import sys

import numpy as np


def matrix(values):
    return np.array(values, dtype=np.float64).reshape(4, 4).T


def inverse(values):
    m = matrix(values)
    if abs(np.linalg.det(m)) < 1e-12:
        return None
    return list(np.linalg.inv(m).T.reshape(16))


def motion(case):
    inv = np.linalg.inv(matrix(case["current"]))
    prev = matrix(case["previous"])
    uv = np.array(case["uv"])
    eye = np.array(case["eye"])
    forward = np.array(case["forward"])
    p = inv @ np.array([uv[0] * 2 - 1, uv[1] * 2 - 1, 1.0, 1.0])
    far = p[:3] / p[3]
    ray = far - eye
    projected = ray @ forward
    if projected <= 1e-7:
        return None
    world = eye + ray * case["depth"] / projected
    q = prev @ np.append(world, 1.0)
    if q[3] <= 1e-7:
        return None
    previous_uv = q[:2] / q[3] * 0.5 + 0.5
    if (previous_uv < 0).any() or (previous_uv > 1).any():
        return None
    return list(previous_uv - uv)


def linear_depth(raw, near, far, convention):
    d = min(max(raw, 0.0), 1.0)
    tiny = 1.17549435e-38
    if convention == 0:
        return near * far / max(far - d * (far - near), tiny)
    if convention == 1:
        return near * far / max(near + d * (far - near), tiny)
    if convention == 2:
        return near + d * (far - near)
    return far - d * (far - near)


def surface_view_ndc(uv, orientation):
    if orientation & 1 == 0:
        return uv * 2 - 1
    x = 1 - uv[1] if orientation & 2 else uv[1]
    return np.array([x, uv[0]]) * 2 - 1


def view_ndc_surface_uv(ndc, orientation):
    u = ndc * 0.5 + 0.5
    if orientation & 1 == 0:
        return u
    return np.array([u[1], 1 - u[0] if orientation & 2 else u[0]])


def motion_image(case):
    w, h = case["width"], case["height"]
    inv = matrix(case["inverse"])
    prev = matrix(case["previous"])
    eye = np.array(case["eye"], dtype=np.float64)
    forward = np.array(case["forward"], dtype=np.float64)
    jitter = np.array(case["jitter"], dtype=np.float64)
    orientation = case["orientation"]
    out = []
    for y in range(h):
        for x in range(w):
            i = y * w + x
            uv = np.array([(x + 0.5) / w, (y + 0.5) / h])
            raw = case["depth"][i]
            motion = np.zeros(2)
            disocclusion = 1.0
            if case["history_valid"] and raw >= 0.999999:
                ndc = surface_view_ndc(uv - jitter[:2], orientation)
                q = prev @ (inv @ np.array([ndc[0], ndc[1], 1.0, 1.0]))
                if q[3] > 1e-7:
                    previous_uv = view_ndc_surface_uv(q[:2] / q[3], orientation) + jitter[2:]
                    if (previous_uv >= 0).all() and (previous_uv <= 1).all():
                        motion = previous_uv - uv
                        disocclusion = 0.0
            elif case["history_valid"]:
                depth = linear_depth(raw, case["near"], case["far"], case["convention"])
                ndc = surface_view_ndc(uv - jitter[:2], orientation)
                p = inv @ np.array([ndc[0], ndc[1], 1.0, 1.0])
                pw = p[3] if abs(p[3]) > 1e-7 else 1e-7
                ray = p[:3] / pw - eye
                projected = ray @ forward
                if projected > 1e-7 and depth > 0 and np.isfinite(depth):
                    q = prev @ np.append(eye + ray * depth / projected, 1.0)
                    qw = q[3] if q[3] > 1e-7 else 1e-7
                    previous_uv = view_ndc_surface_uv(q[:2] / qw, orientation) + jitter[2:]
                    if (previous_uv >= 0).all() and (previous_uv <= 1).all():
                        motion = previous_uv - uv
                        disocclusion = 0.0
            reactive = case["reactive"][i]
            rigid = case["rigid"][4 * i:4 * i + 4]
            finite = all(v is not None and np.isfinite(v) for v in rigid[:2])
            if rigid[2] in (0.0, 1.0):
                pass
            elif rigid[2] in (2.0, 3.0) and finite:
                motion = np.array(rigid[:2], dtype=np.float64)
                disocclusion = 0.0
            else:
                motion = np.zeros(2)
                disocclusion = 1.0
                reactive = 1.0
            out += [float(motion[0]), float(motion[1]), disocclusion, reactive]
    return out


def guide_span(pixel, extent, source):
    first = min(pixel * source // extent, source - 1)
    last = max(((pixel + 1) * source + extent - 1) // extent, first + 1) - 1
    return first, min(last, first + 3, source - 1)


def guides(case):
    w, h, sw = case["width"], case["height"], case["source_width"]
    depth_out, motion_out, reactive_out = [], [], []
    for y in range(h):
        ys = guide_span(y, h, case["source_height"])
        for x in range(w):
            xs = guide_span(x, w, sw)
            nearest = None
            reactive = None
            for ty in range(ys[0], ys[1] + 1):
                for tx in range(xs[0], xs[1] + 1):
                    i = ty * sw + tx
                    if nearest is None or case["depth"][i] < case["depth"][nearest]:
                        nearest = i
                    r = case["reactive"][i]
                    reactive = r if reactive is None else max(reactive, r)
            motion = list(case["motion"][4 * nearest:4 * nearest + 4])
            if motion[2] < 0.5:
                motion[0] += case["correction"][0]
                motion[1] += case["correction"][1]
            depth_out.append(case["depth"][nearest])
            motion_out += motion
            reactive_out.append(reactive)
    return {"depth": depth_out, "motion": motion_out, "reactive": reactive_out}


def bilinear(image, uv):
    h, w, _ = image.shape
    x = uv[0] * w - 0.5
    y = uv[1] * h - 0.5
    x0 = int(np.floor(x))
    y0 = int(np.floor(y))
    fx = x - x0
    fy = y - y0

    def texel(tx, ty):
        return image[min(max(ty, 0), h - 1), min(max(tx, 0), w - 1)]

    top = texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx
    bottom = texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx
    return top * (1 - fy) + bottom * fy


def smoothstep(lo, hi, x):
    t = min(max((x - lo) / (hi - lo), 0.0), 1.0)
    return t * t * (3 - 2 * t)


def taa(case):
    w, h = case["width"], case["height"]
    current = np.array(case["current"], dtype=np.float64).reshape(h, w, 4)
    history = np.array(case["history"], dtype=np.float64).reshape(h, w, 4)
    motion_image = np.array(case["motion"], dtype=np.float64)
    mh, mw = case.get("motion_height", h), case.get("motion_width", w)
    motion_image = motion_image.reshape(mh, mw, 4)
    luma_weights = np.array([0.2126, 0.7152, 0.0722])
    out = np.zeros((h, w, 4))
    for y in range(h):
        for x in range(w):
            uv = np.array([(x + 0.5) / w, (y + 0.5) / h])
            c = current[y, x]
            block = np.array([current[min(max(y + dy, 0), h - 1), min(max(x + dx, 0), w - 1), :3]
                              for dy in (-1, 0, 1) for dx in (-1, 0, 1)])
            lo, hi, average = block.min(axis=0), block.max(axis=0), block.mean(axis=0)
            lumas = block @ luma_weights
            span = (lumas.max() - lumas.min()) / max(lumas.max(), 0.08)
            edge = smoothstep(0.025, 0.125, span)
            tx = min(int(np.floor(uv[0] * mw)), mw - 1)
            ty = min(int(np.floor(uv[1] * mh)), mh - 1)
            m = motion_image[ty, tx]
            huv = uv + m[:2] + np.array(case.get("correction", [0.0, 0.0]))
            inside = (huv >= 0).all() and (huv <= 1).all()
            expansion = (hi - lo) * max(case["expansion"], 0.0)
            previous = np.clip(bilinear(history, np.clip(huv, 0, 1))[:3], lo - expansion, hi + expansion)
            weight = 0.0
            if case["history_valid"] and inside:
                weight = (min(max(case["weight"], 0.0), 0.98) * (1 - min(max(m[2], 0.0), 1.0)) *
                          (1 - min(max(m[3], 0.0), 1.0)) * edge)
            resolved = c[:3] * (1 - weight) + previous * weight
            resolved = resolved + min(max(case["sharpness"], 0.0), 1.0) * edge * (resolved - average)
            resolved = np.clip(resolved, lo, hi)
            out[y, x, :3] = np.maximum(resolved, 0.0)
            out[y, x, 3] = c[3]
    return list(out.reshape(-1))


with open(sys.argv[1]) as f:
    data = json.load(f)
result = {"inverses": [inverse(m) for m in data.get("inverses", [])],
          "motions": [motion(c) for c in data.get("motions", [])],
          "taa": [taa(c) for c in data.get("taa", [])],
          "motion_images": [motion_image(c) for c in data.get("motion_images", [])],
          "guides": [guides(c) for c in data.get("guides", [])]}
with open(sys.argv[2], "w") as f:
    json.dump(result, f)
