"""Checks one frame of the settings window read back from the swap chain (binary PPM).

Arguments: the picture, the list position of the selected category (0 to 8), and the style's header
colour as four numbers from 0 to 1. Checks that
- the category list has nine buttons, the selected one at its position in the header colour over the
  background and the others in one other colour;
- the page's empty lower right area is the background;
- a separator line crosses the page below its header.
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
    path, selected = sys.argv[1], int(sys.argv[2])
    header = [float(v) for v in sys.argv[3:7]]
    width, height, pixels = read_ppm(path)

    def at(x, y):
        i = (y * width + x) * 3
        return tuple(pixels[i:i + 3])

    def close(a, b, tolerance=3):
        return all(abs(p - q) <= tolerance for p, q in zip(a, b))

    # Runs of one colour down a column near the left edge of the buttons, clear of their centred text.
    column = 30
    runs = []
    start = 0
    for y in range(1, height + 1):
        if y == height or at(column, y) != at(column, start):
            runs.append((start, y - start, at(column, start)))
            start = y
    tall = [run for run in runs if run[1] >= 40]
    # The window's padding above the list is the background the buttons are blended over.
    background = tall[0][2]
    buttons = [run for run in tall if run[2] != background]
    if len(buttons) != 9:
        raise SystemExit(f"{len(buttons)} category buttons in column {column}, expected 9: {runs}")
    first_end = buttons[0][0] + buttons[0][1]
    if at(column, first_end + 1) != background:
        raise SystemExit(f"the gap under the first button is {at(column, first_end + 1)}, not {background}")
    colours = [run[2] for run in buttons]
    others = {c for i, c in enumerate(colours) if i != selected}
    if len(others) != 1:
        raise SystemExit(f"the unselected buttons differ: {colours}")
    if colours[selected] in others:
        raise SystemExit(f"the selected button {selected} looks like the others: {colours}")
    alpha = header[3]
    expected = tuple(round(255 * header[k] * alpha + background[k] * (1 - alpha)) for k in range(3))
    if not close(colours[selected], expected):
        raise SystemExit(f"selected button {colours[selected]}, expected the header colour {expected}")

    # The page: right of the list. Its lower right corner above the footer is empty.
    nav_right = column
    while nav_right < width and not close(at(nav_right, buttons[0][0] + 2), background, 0):
        nav_right += 1
    corner = at(width - 40, height - 120)
    if not close(corner, background):
        raise SystemExit(f"page background {corner} at ({width - 40}, {height - 120}), expected {background}")

    # A separator: a row crossing most of the page in one colour other than the background, in the
    # upper part of the page.
    left, right = nav_right + 40, width - 40
    for y in range(buttons[0][0], buttons[0][0] + height // 3):
        row = {at(x, y) for x in range(left, right, 4)}
        if len(row) == 1 and not close(next(iter(row)), background, 0):
            break
    else:
        raise SystemExit("no separator line across the page")
    return 0


if __name__ == "__main__":
    sys.exit(main())
