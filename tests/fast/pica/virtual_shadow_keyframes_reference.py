"""Model of the shadow keyframe sequence.

Reads {"keyframed": bool, "frames": [{"direction", "scene", "settings", "pages", "pending"}]} from the
file named by the first argument ("pending" null: no construction end that frame). Prints, per frame,
the state after the frame's begin and after its construction end.
"""
import json
import math
import sys

UNBOUNDED = 0xFFFFFFFF


def angle(a, b):
    c = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
    return math.atan2(math.sqrt(sum(x * x for x in c)), sum(x * y for x, y in zip(a, b))) * 180.0 / math.pi


class Sequence:
    def __init__(self, keyframed):
        self.keyframed = keyframed
        self.slots = [[0.0] * 3 for _ in range(3)]
        self.displayed = self.older = self.constructing = -1
        self.scene = self.settings = 0
        self.blend_frame, self.blend_frames = 0, 1
        self.smoothed, self.has_smoothed = 0.0, False
        self.previous = None
        self.frames = self.recorded = self.unbounded_after = 0
        self.state = dict(cut=False, rotated=False, started=False, displayed=-1, older=-1, constructing=-1,
                          budget=0, frames=0, unbounded=False, weight=1.0)

    def report(self):
        s = self.state
        s["displayed"], s["older"], s["constructing"] = self.displayed, self.older, self.constructing
        s["weight"] = self.blend_frame / self.blend_frames if self.older >= 0 else 1.0

    def begin(self, d, scene, settings, pages):
        s = self.state
        s.update(cut=False, rotated=False, started=False, budget=0, frames=0, unbounded=False)
        turn = 0.0
        if self.previous is not None:
            turn = angle(self.previous, d)
            self.smoothed = 0.75 * self.smoothed + 0.25 * turn if self.has_smoothed else turn
            self.has_smoothed = True
        self.previous = d
        cut = self.displayed < 0 or scene != self.scene or settings != self.settings or turn > 8.0
        self.scene, self.settings = scene, settings
        if not cut and not self.keyframed:
            cut = angle(self.slots[self.displayed], d) >= 0.25
        if cut:
            self.displayed, self.older, self.constructing = 0, -1, -1
            self.slots[0] = d
            self.smoothed, self.has_smoothed = 0.0, False
            s.update(cut=True, displayed=0, older=-1, constructing=-1, weight=1.0)
            return
        if self.older >= 0:
            self.blend_frame += 1
            if self.blend_frame >= self.blend_frames:
                self.older = -1
        if self.keyframed and self.constructing < 0 and angle(self.slots[self.displayed], d) >= 0.002:
            slot = 0
            while slot in (self.displayed, self.older):
                slot += 1
            self.constructing = slot
            self.slots[slot] = d
            self.frames = self.recorded = 0
            s["started"] = True
        if self.constructing >= 0:
            self.frames += 1
            p = max(pages, 1)
            s["budget"] = int(min(max(math.ceil(self.smoothed * p * 1.25 / 0.5), 16), 64))
            s["frames"] = self.frames
            n = math.ceil(p / 16) * 2.0
            self.unbounded_after = int(min(max(n, 0), 1e9)) + 1
            if self.older < 0 and self.frames > n:
                s["budget"], s["unbounded"] = UNBOUNDED, True
        self.report()

    def end(self, pending):
        if self.constructing < 0:
            return
        if pending != 0:
            self.report()
            return
        if self.recorded == 0:
            self.recorded = self.unbounded_after if 0 < self.unbounded_after < self.frames else self.frames
        if self.older >= 0:
            self.report()
            return
        had = self.displayed >= 0
        self.older, self.displayed, self.constructing = self.displayed, self.constructing, -1
        self.blend_frame, self.blend_frames = 0, max(1, math.ceil(self.recorded * 1.25))
        self.state.update(rotated=True, displayed=self.displayed, older=self.older, constructing=-1,
                          weight=0.0 if had else 1.0)


script = json.load(open(sys.argv[1]))
sequence = Sequence(script["keyframed"])
out = []
for f in script["frames"]:
    sequence.begin(f["direction"], f["scene"], f["settings"], f["pages"])
    after_begin = dict(sequence.state)
    if f["pending"] is not None:
        sequence.end(f["pending"])
    out.append({"begin": after_begin, "end": dict(sequence.state)})
print(json.dumps(out))
