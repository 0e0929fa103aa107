#!/usr/bin/env python3
"""Posed vertex positions of a generated vertex program, in double precision with numpy.

Reads a JSON document (argument 1) with "cases": each has the 96 float registers ("registers", four
floats each), the boolean word, the 4x4 matrix applied after the view transform (column-major), the
program's register numbers and the vertices (position, bone indices, bone weights). Writes one list of
[x, y, z] per case to standard output as JSON.
"""
import json
import math
import sys

import numpy as np


def rows(registers, first):
    return np.array(registers[first:first + 3], dtype=np.float64)


def pose_case(case):
    reg = case["registers"]
    booleans = case["booleans"]
    matrix = np.array(case["matrix"], dtype=np.float64).reshape(4, 4).T  # column-major in
    view = np.vstack([rows(reg, case["view"]), [0, 0, 0, 1]])
    pose = matrix @ view
    model = rows(reg, case["model"])

    skinned = bool(booleans >> case["skinningBoolean"] & 1)
    weighted = skinned and bool(booleans >> case["blendingBoolean"] & 1)
    scales = reg[case["skinScales"]]
    index_scale, weight_scale, position_scale = scales[0], scales[1], scales[3]
    selector, first, second = reg[case["influenceControl"]][0:3]
    count = min(case["influences"], 4 if weighted else 1)
    enabled = [True, weighted, count >= 3 and selector >= first, count == 4 and selector >= second]

    out = []
    for vertex in case["vertices"]:
        position = np.array(vertex["position"], dtype=np.float64)
        if not skinned:
            q = model @ position
            out.append(list((pose @ np.append(q, 1.0))[:3]))
            continue
        position = position * position_scale
        total = pose[:3, 3].copy()
        for i in range(count):
            if not enabled[i]:
                continue
            slot = math.trunc(vertex["boneIndices"][i] * index_scale)
            bone = np.vstack([rows(reg, case["boneBase"] + slot), [0, 0, 0, 1]])
            weight = vertex["boneWeights"][i] * weight_scale if weighted else 1.0
            total += weight * (pose[:3, :3] @ bone[:3, :] @ position)
        out.append(list(total))
    return out


def main():
    with open(sys.argv[1]) as f:
        document = json.load(f)
    json.dump([pose_case(case) for case in document["cases"]], sys.stdout)


main()
