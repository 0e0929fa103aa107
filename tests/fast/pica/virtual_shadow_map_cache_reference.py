"""Reference for the directional shadow page cache.

Reads {"frames": [{"layout", "casters", "frame", "budget"}...], "commit": bool} from the file named by
the first argument, runs one cache over the frames and prints, per frame, the page table, the updates,
both caster lists and the nine counters. Light-space arithmetic is single precision, as the cache's.
"""
import json
import sys

import numpy as np

M = (1 << 64) - 1
f32 = np.float32


def mix(v):
    v &= M
    z = ((v ^ (v >> 30)) * 0xBF58476D1CE4E5B9) & M
    z ^= z >> 27
    return (z * 0x94D049BB133111EB) & M


def fin(v):
    h = mix(v)
    return h ^ (h >> 31)


def center_first():
    out = []
    for ring in range(5):
        for py in range(8):
            for px in range(8):
                if max(abs(px - 4), abs(py - 4)) == ring:
                    out.append((px, py))
    return out


ORDER = center_first()


def transform(bounds, m):
    if not bounds["valid"]:
        return None
    lo = [None] * 3
    hi = [None] * 3
    for i in range(8):
        x = f32(bounds["max"][0] if i & 1 else bounds["min"][0])
        y = f32(bounds["max"][1] if i & 2 else bounds["min"][1])
        z = f32(bounds["max"][2] if i & 4 else bounds["min"][2])
        for r in range(3):
            v = f32(f32(f32(f32(m[r] * x) + f32(m[4 + r] * y)) + f32(m[8 + r] * z)) + m[12 + r])
            lo[r] = v if lo[r] is None else min(lo[r], v)
            hi[r] = v if hi[r] is None else max(hi[r], v)
    return (lo, hi)


def overlaps(box, x0, x1, y0, y1):
    if box is None:
        return True
    lo, hi = box
    return hi[0] >= x0 and lo[0] <= x1 and hi[1] >= y0 and lo[1] <= y1


class Cache:
    def __init__(self):
        self.matrix = [f32(0)] * 16
        self.resolution = 0
        self.pages = []
        self.resident = {}
        self.updates = []

    def new_page(self):
        return dict(key=None, committed=0, pending=0, committed_static=0, pending_static=0, last=0,
                    occupied=False, valid=False, static_valid=False)

    def prepare(self, layout, casters, frame, budget):
        table = [0] * 640
        st = dict.fromkeys(["requested", "resident", "reused", "empty", "evicted", "unmapped",
                            "static_updated", "static_reused", "pending"], 0)
        updates, statics, dynamics = [], [], []
        self.updates = updates
        out = dict(table=table, updates=updates, statics=statics, dynamics=dynamics, stats=st)
        construction = budget is not None
        cbudget = budget or 0
        count = layout["levelCount"]
        if frame == 0 or count == 0:
            return out
        if self.resolution != layout["resolution"]:
            self.resolution = layout["resolution"]
            n = self.resolution // 134
            self.pages = [self.new_page() for _ in range(n * n)]
            self.resident = {}
        m = [f32(v) for v in layout["worldToLight"]]
        if any(not (a == b) for a, b in zip(self.matrix, m)):
            self.matrix = m
            for p in self.pages:
                p["valid"] = p["static_valid"] = False
        boxes = [transform(c["bounds"], self.matrix) for c in casters]
        cam = [f32(v) for v in layout["cameraLight"]]
        levels = []
        for i in range(count):
            lv = layout["levels"][i]
            s = f32(lv["size"])
            g = f32(f32(f32(3) * s) / f32(128))
            ox, oy = lv["origin"]
            x0, x1 = f32(f32(ox) * s) - g, f32(f32(ox + 8) * s) + g
            y0, y1 = f32(f32(oy) * s) - g, f32(f32(oy + 8) * s) + g
            members = [j for j, b in enumerate(boxes) if overlaps(b, x0, x1, y0, y1)]
            levels.append((ox, oy, s, g, members))

        def touched(level, j, px, py):
            ox, oy, s, g, _ = levels[level]
            x, y = f32(ox + px), f32(oy + py)
            return overlaps(boxes[j], f32(x * s) - g, f32(f32(x + f32(1)) * s) + g, f32(y * s) - g,
                            f32(f32(y + f32(1)) * s) + g)

        def page_class(level, px, py):
            if level + 1 == count:
                return 0
            ox, oy, s, g, _ = levels[level]
            u = f32(f32(ox + px) - f32(cam[0] / s))
            v = f32(f32(oy + py) - f32(cam[1] / s))
            if max(f32(0), u, f32(-1) - u, v, f32(-1) - v) > 3:
                return 2
            if level != 0 and max(abs(u), abs(u + f32(1)), abs(v), abs(v + f32(1))) < f32(1.375):
                return 2
            return 1

        selected = set()
        left = len(self.pages)
        for cls in range(3):
            for level in range(count):
                for px, py in ORDER:
                    if page_class(level, px, py) != cls:
                        continue
                    st["requested"] += 1
                    slot = level * 64 + py * 8 + px
                    if not any(touched(level, j, px, py) for j in levels[level][4]):
                        table[slot] = 0xFFFFFFFF
                        st["empty"] += 1
                        continue
                    if left == 0:
                        st["unmapped"] += 1
                        continue
                    left -= 1
                    selected.add(slot)
                    key = (levels[level][0] + px, levels[level][1] + py, level)
                    if key in self.resident:
                        self.pages[self.resident[key]]["last"] = frame

        for level in reversed(range(count)):
            for px, py in ORDER:
                slot = level * 64 + py * 8 + px
                if slot not in selected:
                    continue
                sf, df = len(statics), len(dynamics)
                ssum = dsum = 0
                for j in levels[level][4]:
                    if not touched(level, j, px, py):
                        continue
                    c = casters[j]
                    if c["stamp"] == 0 or c["dynamic"]:
                        dynamics.append(j)
                        if c["stamp"]:
                            dsum += fin(c["stamp"])
                        else:
                            q = mix(j + 1) ^ mix(frame)
                            dsum += q ^ (q >> 31)
                    else:
                        statics.append(j)
                        ssum += fin(c["stamp"])
                ssum &= M
                dsum &= M
                scount, dcount = len(statics) - sf, len(dynamics) - df
                key = (levels[level][0] + px, levels[level][1] + py, level)
                if key in self.resident:
                    index = self.resident[key]
                else:
                    free = [k for k, p in enumerate(self.pages) if not p["occupied"]]
                    if free:
                        index = free[0]
                    else:
                        old = [k for k, p in enumerate(self.pages) if p["last"] != frame]
                        index = min(old, key=lambda k: (self.pages[k]["last"], k)) if old else None
                    if index is None:
                        st["unmapped"] += 1
                        del statics[sf:]
                        del dynamics[df:]
                        continue
                    if self.pages[index]["occupied"]:
                        del self.resident[self.pages[index]["key"]]
                        st["evicted"] += 1
                    self.pages[index] = self.new_page()
                    self.pages[index]["key"] = key
                    self.pages[index]["occupied"] = True
                    self.resident[key] = index
                p = self.pages[index]
                skey = fin(ssum ^ fin(scount))
                dkey = fin(dsum ^ fin(dcount))
                combined = dkey ^ fin(skey)
                p["last"], p["pending"], p["pending_static"] = frame, combined, skey
                changed = skey != p["committed_static"] or not p["static_valid"]
                k = dict(x=key[0], y=key[1], level=level)
                if not construction:
                    table[slot] = index + 1
                    st["resident"] += 1
                    st["static_updated" if changed else "static_reused"] += 1
                    if p["valid"] and p["committed"] == combined:
                        st["reused"] += 1
                        del statics[sf:]
                        del dynamics[df:]
                        continue
                    p["valid"] = False
                    if changed:
                        p["static_valid"] = False
                    else:
                        del statics[sf:]
                    updates.append(dict(key=k, page=index, sf=sf, sc=len(statics) - sf, df=df, dc=dcount,
                                        redraw=changed))
                    continue
                p["pending"] = fin(skey)
                del dynamics[df:]
                if changed and cbudget == 0:
                    st["pending"] += 1
                    del statics[sf:]
                    continue
                table[slot] = index + 1
                st["resident"] += 1
                if not changed:
                    st["static_reused"] += 1
                    del statics[sf:]
                    continue
                st["static_updated"] += 1
                cbudget -= 1
                p["valid"] = p["static_valid"] = False
                updates.append(dict(key=k, page=index, sf=sf, sc=scount, df=df, dc=0, redraw=True))
        return out

    def commit(self):
        for u in self.updates:
            p = self.pages[u["page"]]
            p["committed"] = p["pending"]
            if u["redraw"]:
                p["committed_static"] = p["pending_static"]
                p["static_valid"] = True
            p["valid"] = True


doc = json.load(open(sys.argv[1]))
cache = Cache()
results = []
for f in doc["frames"]:
    results.append(cache.prepare(f["layout"], f["casters"], f["frame"], f.get("budget")))
    if doc["commit"]:
        cache.commit()
print(json.dumps(results))
