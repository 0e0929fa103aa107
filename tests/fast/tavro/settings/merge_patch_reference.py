"""Applies JSON merge patches as RFC 7396 section 2 gives the algorithm. Reads one JSON array
[target, patch] per line of the file named first and prints the result of each, one per line."""

import json
import sys


def merge_patch(target, patch):
    if isinstance(patch, dict):
        if not isinstance(target, dict):
            target = {}
        for name, value in patch.items():
            if value is None:
                target.pop(name, None)
            else:
                target[name] = merge_patch(target.get(name), value)
        return target
    return patch


def main():
    with open(sys.argv[1], encoding="utf-8") as lines:
        for line in lines:
            if line.strip():
                target, patch = json.loads(line)
                print(json.dumps(merge_patch(target, patch), sort_keys=True, separators=(",", ":")))


if __name__ == "__main__":
    main()
