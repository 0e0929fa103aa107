#!/usr/bin/env python3
"""The first picture as it must come out, and the checks of the test beside it.

The guest draws one red triangle with corners at guest pixels (40, 40), (200, 40) and (40, 360) into a
240 x 400 RGBA8 buffer filled with 0x203040FF; guest row 0 is the bottom row. Stored as a linear picture
(rows top to bottom), guest row y is picture row 399 - y. A pixel is red when its centre lies inside the
triangle and fill-coloured otherwise; pixels whose centre lies within one pixel of the hypotenuse are
not compared (which side they fall on is the rasteriser's business).

Usage: first_picture_model.py target FILE
         FILE: 240 x 400 RGBA8, picture rows top to bottom (the target's read-back)
       first_picture_model.py screenshot FILE.xwd SRGB
         an xwd of the 1280 x 720 window: black outside columns [40, 1240); inside, the picture a quarter
         turn at 3x as the scanout shows a display image of flags 0 (window pixel (u, v) of the viewport,
         both in [0, 1), shows the picture at (1 - v, 1 - u)); only pixels whose four bilinear taps share
         one colour are compared. With SRGB 1 the swap chain encodes, so the expected bytes are the sRGB
         encoding of the picture's bytes taken as linear.
"""

import struct
import sys

import numpy as np

WIDTH, HEIGHT = 240, 400
RED = (255, 0, 0, 255)
FILL = (0x20, 0x30, 0x40, 0xFF)
UNKNOWN = -1
CORNERS = ((40.0, 40.0), (200.0, 40.0), (40.0, 360.0))
WINDOW = (1280, 720)
VIEWPORT_X = (40, 1240)


def model():
    """Per picture pixel: 1 red, 0 fill, UNKNOWN along the hypotenuse; rows top to bottom."""
    column = np.arange(WIDTH)[None, :] + 0.5
    guest_row = (HEIGHT - 1 - np.arange(HEIGHT))[:, None] + 0.5
    (x0, y0), (x1, _), (_, y2) = CORNERS
    # Hypotenuse: (x - x0) / (x1 - x0) + (y - y0) / (y2 - y0) = 1, as a signed distance in pixels.
    a, b = 1.0 / (x1 - x0), 1.0 / (y2 - y0)
    distance = ((column - x0) * a + (guest_row - y0) * b - 1.0) / np.hypot(a, b)
    inside = (column > x0) & (guest_row > y0) & (distance < 0)
    labels = np.where(inside, 1, 0)
    labels = np.where(np.abs(distance) < 1.0, UNKNOWN, labels)
    return np.broadcast_to(labels, (HEIGHT, WIDTH)).copy()


def colours(labels):
    out = np.zeros(labels.shape + (4,), dtype=np.int32)
    out[labels == 1] = RED
    out[labels == 0] = FILL
    return out


def srgb_encode(values):
    v = np.maximum(values / 255.0, 0.0)
    e = np.where(v <= 0.0031308, v * 12.92, 1.055 * v ** (1.0 / 2.4) - 0.055)
    return np.rint(np.minimum(e, 1.0) * 255.0).astype(np.int32)


def report(name, wrong, got, want, where):
    count = int(wrong.sum())
    if count == 0:
        return True
    ys, xs = np.nonzero(wrong)
    print("%s: %d pixels differ from the model" % (name, count))
    for y, x in list(zip(ys, xs))[:8]:
        print("  %s (%d, %d): got %s, want %s" % (where, x, y, tuple(got[y, x]), tuple(want[y, x])))
    return False


def check_target(path):
    data = np.fromfile(path, dtype=np.uint8)
    if data.size != WIDTH * HEIGHT * 4:
        print("target: %d bytes, want %d" % (data.size, WIDTH * HEIGHT * 4))
        return False
    got = data.reshape(HEIGHT, WIDTH, 4).astype(np.int32)
    labels = model()
    want = colours(labels)
    wrong = (labels != UNKNOWN) & np.any(got != want, axis=2)
    return report("target", wrong, got, want, "picture pixel")


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height, byte_order = fields[0], fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    masks, ncolors = fields[14:17], fields[19]
    if bits_per_pixel != 32:
        raise SystemExit("unsupported xwd pixel size %d" % bits_per_pixel)
    offset = header_size + ncolors * 12
    words = np.frombuffer(data, dtype="<u4" if byte_order == 0 else ">u4", count=height * bytes_per_line // 4,
                          offset=offset).reshape(height, bytes_per_line // 4)[:, :width].astype(np.int64)
    channels = []
    for mask in masks:
        shift = (mask & -mask).bit_length() - 1
        channels.append((words & mask) >> shift)
    return width, height, np.stack(channels, axis=2).astype(np.int32)


def check_screenshot(path, srgb):
    width, height, pixels = read_xwd(path)
    if (width, height) != WINDOW:
        print("screenshot: %d x %d, want %d x %d" % (width, height, WINDOW[0], WINDOW[1]))
        return False
    x0, x1 = VIEWPORT_X
    ok = True
    bars = np.ones((height, width), dtype=bool)
    bars[:, x0:x1] = False
    black = np.zeros_like(pixels)
    ok = report("bars", bars & np.any(pixels != 0, axis=2), pixels, black, "window pixel") and ok

    labels = model()
    xs = np.arange(x0, x1)[None, :]
    ys = np.arange(height)[:, None]
    u = (xs + 0.5 - x0) / (x1 - x0)
    v = (ys + 0.5) / height
    # Picture coordinates (column, row) of the sample point; the taps straddle it.
    column = (1.0 - v) * WIDTH - 0.5
    row = (1.0 - u) * HEIGHT - 0.5
    c0 = np.clip(np.floor(column).astype(int), 0, WIDTH - 1)
    c1 = np.clip(c0 + 1, 0, WIDTH - 1)
    r0 = np.clip(np.floor(row).astype(int), 0, HEIGHT - 1)
    r1 = np.clip(r0 + 1, 0, HEIGHT - 1)
    c0, c1 = np.broadcast_arrays(c0, c1)
    c0, r0 = np.broadcast_arrays(c0, r0)
    c1, r1 = np.broadcast_arrays(c1, r1)
    taps = [labels[r0, c0], labels[r0, c1], labels[r1, c0], labels[r1, c1]]
    same = (taps[0] != UNKNOWN) & (taps[0] == taps[1]) & (taps[0] == taps[2]) & (taps[0] == taps[3])
    want = colours(taps[0])
    if srgb:
        want[..., :3] = srgb_encode(want[..., :3])
    got = pixels[:, x0:x1, :3]
    wrong = same & np.any(np.abs(got - want[..., :3]) > 1, axis=2)
    compared = int(same.sum())
    if compared < (x1 - x0) * height // 2:
        print("screenshot: only %d pixels compared" % compared)
        ok = False
    wrong_full = np.zeros((height, width), dtype=bool)
    wrong_full[:, x0:x1] = wrong
    want_full = np.zeros((height, width, 3), dtype=np.int32)
    want_full[:, x0:x1] = want[..., :3]
    return report("screenshot", wrong_full, pixels, want_full, "window pixel") and ok


def main(argv):
    if len(argv) == 3 and argv[1] == "target":
        return 0 if check_target(argv[2]) else 1
    if len(argv) == 4 and argv[1] == "screenshot":
        return 0 if check_screenshot(argv[2], argv[3] == "1") else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
