#!/usr/bin/env python3
"""shot_check.py KIND IN.xwd OUT.png: turns a window dump into a PNG and says whether it
shows what KIND names; exits 1 with the reason when it does not.

Kinds:
  drawn       a picture: neither of one colour nor a white flash over most of it
  peer-level  the peer ball game playing a level in an 800 x 500 window: the orange digits
              of its level timer at the bottom middle and of its coin count at the bottom
              right (its menus, the level's title card and its Help screen show neither)
"""
import importlib.util
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("xwd_to_png", os.path.join(here, "..", "xwd-to-png.py"))
xwd = importlib.util.module_from_spec(spec)
spec.loader.exec_module(xwd)


def region(rows, x0, y0, x1, y1):
    """The pixels of a box, as (r, g, b) tuples."""
    out = []
    for y in range(y0, y1):
        row = rows[y]
        for x in range(x0, x1):
            out.append((row[3 * x], row[3 * x + 1], row[3 * x + 2]))
    return out


def share(pixels, test):
    return sum(1 for p in pixels if test(p)) / max(1, len(pixels))


def drawn(width, height, rows):
    every = region(rows, 0, 0, width, height)
    if len(set(every[:: max(1, len(every) // 4096)])) < 8:
        return "the picture is (almost) of one colour: nothing was drawn"
    white = share(every[::7], lambda p: min(p) > 235)
    if white > 0.6:
        return f"{white:.0%} of the picture is white: a flash, not a screen"
    return None


def orange(p):
    return p[0] > 200 and 90 < p[1] < 210 and p[2] < 90


def peer_level(width, height, rows):
    problem = drawn(width, height, rows)
    if problem:
        return problem
    if (width, height) != (800, 500):
        return f"the window is {width} x {height}, not 800 x 500"
    # Both boxes show digits in every level; the level select's orange notes at the bottom
    # reach the timer's box but not the coins'.
    timer = share(region(rows, 330, 440, 470, 498), orange)
    coins = share(region(rows, 700, 450, 800, 500), orange)
    if timer < 0.03 or coins < 0.01:
        return f"no level timer and coin count (orange in their boxes: {timer:.1%}, {coins:.1%}): not in a level"
    return None


KINDS = {"drawn": drawn, "peer-level": peer_level}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in KINDS:
        raise SystemExit(__doc__)
    width, height, rows = xwd.read(sys.argv[2])
    xwd.write_png(width, height, rows, sys.argv[3])
    problem = KINDS[sys.argv[1]](width, height, rows)
    if problem:
        print(f"{sys.argv[3]}: {problem}")
        sys.exit(1)


if __name__ == "__main__":
    main()
