"""Reference upscaler contracts in single precision, one line per case:
provider quality width height renderWidth renderHeight outputWidth outputHeight phases
(render size from the output size, output size from the render size, both from width x height)."""

import numpy as np

f32 = np.float32
FACTORS = {0: 1.0, 1: 1.3, 2: 1.5, 3: 1.7, 4: 2.0, 5: 3.0}
U32_MAX = 4294967295


def rounded_size(value):
    # Half away from zero, decided in float32 (value - floor(value) is exact there).
    whole = np.floor(value)
    if value - whole >= f32(0.5):
        whole = whole + f32(1)
    if whole >= f32(4294967296.0):
        return U32_MAX
    return max(int(whole), 1)


SIZES = [(0, 0), (1, 1), (2, 3), (1920, 1080), (3840, 2160), (1280, 720), (1129, 635),
         (2560, 1440), (16777217, 7), (4294967295, 4294967295), (3000000000, 1431655765)]

for provider in (0, 1):
    for quality in range(7):
        scale = f32(FACTORS.get(quality, 1.0))
        phases = int(np.ceil(f32(8) * scale * scale))
        for width, height in SIZES:
            w, h = max(width, 1), max(height, 1)
            render = (rounded_size(f32(w) / scale), rounded_size(f32(h) / scale))
            output = (rounded_size(f32(w) * scale), rounded_size(f32(h) * scale))
            print(provider, quality, width, height, *render, *output, phases)
