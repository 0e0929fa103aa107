#!/usr/bin/env python3
"""The shared grass blade index list, written independently of the C++ builder.

Prints one line per range ("range <name> <first> <count>") and then every index, one per line,
after the line "indices".
"""

COPIES = 10000


def blade(segments, planes):
    per_plane = 2 * segments + 1
    out = []
    for plane in range(planes):
        base = plane * per_plane
        for row in range(segments):
            left = base + 2 * row
            if row < segments - 1:
                out += [left, left + 1, left + 3, left, left + 3, left + 2]
            else:
                out += [left, left + 1, left + 2]
    return out


def main():
    indices, ranges = [], []
    for segments in range(1, 13):
        for planes in (1, 2):
            shape = blade(segments, planes)
            ranges.append((f"plain_{segments}_{planes}", len(indices), len(shape)))
            indices += shape
    ranges.append(("tuft", len(indices), 6))
    indices += [0, 1, 2, 0, 2, 3]
    for segments in (1, 2):
        for planes in (1, 2):
            shape = blade(segments, planes)
            stride = planes * (2 * segments + 1)
            first = len(indices)
            for copy in range(COPIES):
                indices += [copy * stride + i for i in shape]
            ranges.append((f"replicated_{segments}_{planes}", first, len(indices) - first))
    lines = [f"range {name} {first} {count}" for name, first, count in ranges]
    lines.append("indices")
    lines += [str(i) for i in indices]
    print("\n".join(lines))


if __name__ == "__main__":
    main()
