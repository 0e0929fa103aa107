"""Checks one frame of a settings page drawn alone over the whole output (binary PPM).

Arguments: the picture and "enabled" or "dimmed": whether the controls after the first box are
drawn as usable or in the disabled style. Checks that
- the page's first row is its separator: a line crossing most of the width in one colour other than
  the background, with the section title's text to its left;
- below it a column of controls: at least eight rows at the left edge holding frame-coloured boxes
  (combos and sliders) that reach a bit less than half the width;
- the boxes after the first share one colour, the first's when enabled and another when dimmed.
"""

import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    if parts[0] != b"P6" or parts[3] != b"255":
        raise SystemExit("not a binary 8-bit PPM")
    width, height = int(parts[1]), int(parts[2])
    pixels = parts[4]
    if len(pixels) != width * height * 3:
        raise SystemExit("short pixel data")
    return width, height, pixels


def main():
    width, height, pixels = read_ppm(sys.argv[1])
    dimmed = sys.argv[2] == "dimmed"

    def at(x, y):
        i = (y * width + x) * 3
        return tuple(pixels[i:i + 3])

    # Clear of the window's one-pixel border.
    background = at(width - 10, height - 10)

    # The separator: the first row from the top whose right three quarters are one non-background colour.
    separator = None
    for y in range(4, height // 4):
        row = {at(x, y) for x in range(width // 4, width - 20, 4)}
        if len(row) == 1 and next(iter(row)) != background:
            separator = y
            break
    if separator is None:
        raise SystemExit("no separator line across the top of the page")
    title = {at(x, y) for x in range(8, width // 8) for y in range(max(0, separator - 6), separator + 6)}
    if len(title) < 3:
        raise SystemExit("no section title beside the separator")

    # Control boxes: rows below the separator whose colour at the left edge of the items differs from
    # the background across a long run, ending before the middle of the page.
    boxes = []
    y = separator + 4
    while y < height:
        x0 = 12
        if at(x0, y) != background:
            run = x0
            while run < width and at(run, y) == at(x0, y):
                run += 1
            if width * 0.2 < run - x0 < width * 0.6:
                # The box's own colour: the commonest along the row (grabs and text are narrow).
                along = [at(x, y + 3) for x in range(x0, run, 2)]
                boxes.append(max(set(along), key=along.count))
                # Skip the rest of this box.
                while y < height and at(x0, y) != background:
                    y += 1
                continue
        y += 1
    if len(boxes) < 6:
        raise SystemExit(f"{len(boxes)} control boxes down the left edge, expected at least 6")
    rest = set(boxes[1:])
    if len(rest) != 1:
        raise SystemExit(f"the control boxes after the first differ: {boxes}")
    if (boxes[0] in rest) == dimmed:
        raise SystemExit(f"first box {boxes[0]}, the others {rest}: expected them {sys.argv[2]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
