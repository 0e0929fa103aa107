#!/usr/bin/env python3
"""Independent checks of the antialiasing lookup tables and a supersampled coverage reference.

Arguments: input.json output.json.
{"tables": {"text": path, "area": path, "search": path}} -> the SHA-256 of python's own base64 and zlib
decoding of the text and of the program's decoded tables, and a list of table faults (empty when sound).
{"coverage": {"width", "height", "planes": [[a, b, c], ...]}} -> per plane the 16 x 16-supersampled share
of every pixel where a x + b y + c > 0, in row order.
"""
import base64
import hashlib
import json
import sys

import numpy as np

AREA_WIDTH, AREA_HEIGHT = 160, 560
SEARCH_WIDTH, SEARCH_HEIGHT = 64, 16
TILE = 16
DIAGONAL_TILE = 20
DIAGONAL_REACH = 8


def reconstructed_height(x, left_code, right_code, left, right):
    """Height of the silhouette over the edge at x (pixel column [0, 1]), by the line rules."""
    step = {0: 0.0, 1: 0.5, 2: -0.5, 3: 0.0}
    start, end = -left, right + 1.0
    hl, hr = step[left_code], step[right_code]
    if hl != 0.0 and hr != 0.0:
        middle = (start + end) / 2.0
        return np.where(x < middle, hl * (middle - x) / (middle - start), hr * (x - middle) / (end - middle))
    return hl + (hr - hl) * (x - start) / (end - start)


def area_faults(area):
    faults = []
    texels = area.reshape(AREA_HEIGHT, AREA_WIDTH, 4).astype(np.float64) / 255.0
    if texels.min() < 0.0 or texels.max() > 1.0:
        faults.append("area value outside 0..1")
    if np.any(texels[:, :, 2:] != 0.0):
        faults.append("area blue or alpha set")
    orthogonal = texels[0:80, 0:80, 0:2]
    # Texel (y, x) = (16 right_code + right, 16 left_code + left).
    tiles = orthogonal.reshape(5, TILE, 5, TILE, 2)  # [right_code, right, left_code, left, channel]
    if np.any(tiles[0, :, 0, :, :] != 0.0):
        faults.append("area for a line without crossing edges")
    for lc in range(4):
        for rc in range(4):
            # Mirroring swaps the two ends.
            if not np.array_equal(tiles[rc, :, lc, :, :], np.transpose(tiles[lc, :, rc, :, :], (1, 0, 2))):
                faults.append("patterns %d,%d and %d,%d do not mirror" % (lc, rc, rc, lc))
    samples = (np.arange(200000) + 0.5) / 200000.0
    for lc, rc, left, right in [(1, 2, 0, 0), (1, 2, 3, 5), (2, 1, 7, 2), (1, 1, 4, 4), (2, 2, 0, 9), (1, 0, 2, 6),
                                (0, 2, 5, 1), (1, 1, 15, 0), (2, 1, 15, 15), (3, 1, 1, 1), (0, 1, 0, 0)]:
        h = reconstructed_height(samples, lc, rc, left, right)
        far = float(np.mean(np.maximum(h, 0.0)))
        near = float(np.mean(np.maximum(-h, 0.0)))
        stored = tiles[rc, right, lc, left]
        if abs(stored[0] - far) > 1.0 / 255.0 + 1e-9 or abs(stored[1] - near) > 1.0 / 255.0 + 1e-9:
            faults.append("pattern %s stores %s, the line gives %s" % ((lc, rc, left, right), stored.tolist(), [far, near]))
    faults += diagonal_faults(texels)
    if np.any(texels[80:] != 0.0):
        faults.append("area subsample bands past the first are not empty")
    if np.all(texels == 0.0):
        faults.append("area table empty")
    return faults


def diagonal_faults(texels):
    faults = []
    # Texel (y, x) = (20 ahead_code + ahead, 80 + 20 back_code + back); red the corner pixel, green the
    # pixel across the step's edge.
    tiles = texels[0:80, 80:160, 0:2].reshape(4, DIAGONAL_TILE, 4, DIAGONAL_TILE, 2)  # [ac, ahead, bc, back, ch]
    if np.any(tiles[:, DIAGONAL_REACH + 1:] != 0.0) or np.any(tiles[:, :, :, DIAGONAL_REACH + 1:] != 0.0):
        faults.append("diagonal area past the search's reach")
    reach = slice(0, DIAGONAL_REACH + 1)
    for bc in range(4):
        for ac in range(4):
            if not np.array_equal(tiles[ac, :, bc, :, :], np.transpose(tiles[bc, :, ac, :, :], (1, 0, 2))):
                faults.append("diagonal patterns %d,%d and %d,%d do not mirror" % (bc, ac, ac, bc))
    # Without a jump at either end the run's own 45-degree line cuts an eighth from both pixels.
    for bc in (0, 3):
        for ac in (0, 3):
            if np.any(np.abs(tiles[ac, reach, bc, reach, :] - 0.125) > 0.5 / 255.0):
                faults.append("diagonal pattern %d,%d without jumps is not the 45-degree line" % (bc, ac))
    grid = (np.arange(1000) + 0.5) / 1000.0
    corner_sum = grid[:, None] + grid[None, :]
    for bc, ac, back, ahead in [(1, 2, 0, 2), (2, 1, 3, 4), (1, 1, 2, 2), (2, 2, 0, 8), (1, 0, 5, 3), (0, 2, 8, 8),
                                (2, 1, 8, 0), (3, 1, 1, 6), (1, 2, 7, 1)]:
        shift = float(reconstructed_height(np.array([0.5]), bc, ac, back, ahead)[0])
        # The 45-degree line, moved by `shift` towards the corner pixel, cuts the triangle u + v < 1/2 +
        # shift from its corner and u + v < 1/2 - shift from the pixel across the edge.
        corner = float(np.mean(corner_sum < 0.5 + shift))
        opposite = float(np.mean(corner_sum < 0.5 - shift))
        stored = tiles[ac, ahead, bc, back]
        if abs(stored[0] - corner) > 1.0 / 255.0 + 2e-3 or abs(stored[1] - opposite) > 1.0 / 255.0 + 2e-3:
            faults.append("diagonal pattern %s stores %s, the line gives %s" %
                          ((bc, ac, back, ahead), stored.tolist(), [corner, opposite]))
    if np.all(tiles == 0.0):
        faults.append("diagonal half empty")
    return faults


def walk(pixels, forward):
    """Follows a line over the given pixels (line, far crossing, near crossing); returns (extent, code, more)."""
    extent = 0
    for line, far, near in pixels:
        code = (1 if far else 0) + (2 if near else 0)
        if forward:
            # Ahead, a crossing edge is the step just past the line.
            if code:
                return extent, code, False
            if not line:
                return extent, 0, False
            extent += 1
        else:
            # Behind, the crossing edge stands on the line's first pixel.
            if not line:
                return extent, 0, False
            extent += 1
            if code:
                return extent, code, False
    return extent, 0, True


def search_faults(search):
    faults = []
    texels = search.reshape(SEARCH_HEIGHT, SEARCH_WIDTH, 4)
    for row, forward in ((0, False), (1, True)):
        for near_line in (0, 1):
            for near_far in (0, 1):
                for near_near in (0, 1):
                    for far_line in (0, 1):
                        for far_far in (0, 1):
                            for far_near in (0, 1):
                                column = (near_line | near_far << 1 | near_near << 2 | far_line << 3 | far_far << 4 |
                                          far_near << 5)
                                extent, code, more = walk([(near_line, near_far, near_near),
                                                           (far_line, far_far, far_near)], forward)
                                expected = [round(extent / 2.0 * 255.0), round(code / 3.0 * 255.0),
                                            255 if more else 0, 255]
                                if texels[row, column].tolist() != expected:
                                    faults.append("search %d,%d holds %s, the walk gives %s" %
                                                  (row, column, texels[row, column].tolist(), expected))
    if np.any(texels[2:] != 0):
        faults.append("search rows past the two directions are not empty")
    return faults


def tables(case):
    with open(case["text"], encoding="ascii") as f:
        text = f.read()
    import zlib
    decoded = zlib.decompress(base64.b64decode("".join(text.split()), validate=True))
    with open(case["area"], "rb") as f:
        area = f.read()
    with open(case["search"], "rb") as f:
        search = f.read()
    faults = []
    if len(decoded) != 362496:
        faults.append("python inflates %d bytes" % len(decoded))
    faults += area_faults(np.frombuffer(area, dtype=np.uint8))
    faults += search_faults(np.frombuffer(search, dtype=np.uint8))
    return {"python_area": hashlib.sha256(decoded[:358400]).hexdigest(),
            "python_search": hashlib.sha256(decoded[358400:]).hexdigest(),
            "area": hashlib.sha256(area).hexdigest(), "search": hashlib.sha256(search).hexdigest(),
            "faults": faults}


def coverage(case):
    width, height = case["width"], case["height"]
    offsets = (np.arange(16) + 0.5) / 16.0
    results = []
    for a, b, c in case["planes"]:
        xs = (np.arange(width)[:, None] + offsets[None, :]).reshape(-1)
        ys = (np.arange(height)[:, None] + offsets[None, :]).reshape(-1)
        inside = (a * xs[None, :] + b * ys[:, None] + c) > 0.0
        share = inside.reshape(height, 16, width, 16).mean(axis=(1, 3))
        results.append([float(v) for v in share.reshape(-1)])
    return {"coverage": results}


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        document = json.load(f)
    result = tables(document["tables"]) if "tables" in document else coverage(document["coverage"])
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        json.dump(result, f)


if __name__ == "__main__":
    main()
