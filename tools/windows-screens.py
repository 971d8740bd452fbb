#!/usr/bin/env python3
"""windows-screens.py: the screenshots of the Windows smoke test.

  windows-screens.py shot IN.xwd OUT.png X Y WIDTH HEIGHT
      cuts the window's rectangle out of a screen dump (xwd -root, 24 or 32 bits a pixel)
      and writes it as a PNG; exits 2 (after writing it) when it is of one colour only:
      nothing was drawn yet.
  windows-screens.py compare [--limit L] A1.png A2.png ... -- B1.png ... [-- C1.png ...]
      compares runs pairwise (the pictures of one run, taken at the same moments in each,
      between two --), each pair by its closest pair of pictures, as the smoke test wrote
      them, and by what the runs cannot change between them: the scene moves on its own
      clock, so places differ, but the same scene shows the same colours in about the
      same amounts. Prints each pair's
      distance between their distributions of lit colours (0 same, 1 nothing in common)
      and their shares of lit pixels; exits 1 when a distance exceeds L (default 0.45),
      one share is more than 1.6 times the other, or the sizes differ. Swapped red and
      blue, a missing background or a darkened picture each come out above the limit.
  windows-screens.py planet [--limit L] A1.png ... -- B1.png ... [-- C1.png ...]
      compares runs pairwise, as compare does, by the planet's own colour: the median red,
      green and blue of the blue pixels in the middle of the window (the planet's lit
      face, the marbles on it left out). Exits 1 when a channel differs by more than L
      (default 40 of 255): the planet turns between the pictures, which moves its colour
      by up to about 25, while one drawn twice as bright, as light cyan, differs by 90 or
      more in green.
  windows-screens.py bluish [--limit L] IN1.png IN2.png ...
      the share of bluish pixels in the middle 16 x 16 units of each picture of one run,
      printed, where the first puzzle shows its planet's lit face: about 1.00 where it is
      drawn right. Exits 1 when no picture's share reaches L (default 0.8).
  windows-screens.py still A.png B.png [X0 Y0 X1 Y1]
      exits 0 when the two pictures differ in under 1 in 200 of their pixels (nothing on
      the screen moves between them), or of the pixels of the region given in the virtual
      screen's units, else 1.
  windows-screens.py is SCREEN IN.png
      exits 0 when the picture shows the screen: main-menu, options, rules-page,
      puzzle-grid or puzzle (as the game's end-to-end tests tell them apart), else 1.
"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, ncolors = fields[14:17], fields[19]
    if bits_per_pixel not in (24, 32):
        raise SystemExit(f"windows-screens: {bits_per_pixel} bits a pixel are not read")
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    pixels = data[header_size + 12 * ncolors:]
    return width, height, bytes_per_line, bits_per_pixel // 8, byte_order, masks, shifts, pixels


def shot(source, target, x0, y0, w, h):
    width, height, pitch, step, order, masks, shifts, pixels = read_xwd(source)
    x0, y0 = max(0, x0), max(0, y0)
    w, h = min(w, width - x0), min(h, height - y0)
    if w <= 0 or h <= 0:
        raise SystemExit("windows-screens: the window lies outside the screen")
    rows = []
    seen = set()
    for y in range(y0, y0 + h):
        line = pixels[y * pitch:(y + 1) * pitch]
        out = bytearray(b"\0")
        for x in range(x0, x0 + w):
            v = int.from_bytes(line[x * step:(x + 1) * step], "little" if order == 0 else "big")
            rgb = bytes((v & m) >> s for m, s in zip(masks, shifts))
            out += rgb
            if len(seen) < 2:
                seen.add(rgb)
        rows.append(bytes(out))
    write_png(target, w, h, rows)
    return 0 if len(seen) > 1 else 2


def write_png(target, w, h, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
    open(target, "wb").write(png)


def read_png(path):
    """Reads the 8-bit RGB PNGs that shot writes (filter 0 on every row)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"windows-screens: {path} is not a PNG")
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            if (depth, colour) != (8, 2):
                raise SystemExit(f"windows-screens: {path} is not an 8-bit RGB PNG")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = 1 + 3 * w
    if any(raw[y * stride] != 0 for y in range(h)):
        raise SystemExit(f"windows-screens: {path} was not written by this tool")
    return w, h, raw, stride


def colours(path):
    """The distribution of the picture's lit colours (64 bins) and the share of lit pixels.
    Dark pixels (the background's black) are left out, so that the few bright things of a
    scene weigh as much as they show."""
    w, h, raw, stride = read_png(path)
    bins = [0] * 64
    lit = total = 0
    for y in range(0, h, 2):
        row = raw[y * stride + 1:(y + 1) * stride]
        for x in range(0, w, 2):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            total += 1
            if max(r, g, b) < 48:
                continue
            lit += 1
            bins[(r >> 6) * 16 + (g >> 6) * 4 + (b >> 6)] += 1
    return (w, h), [v / max(1, lit) for v in bins], lit / max(1, total)


def distance(x, y):
    """Colour distance and lit-share ratio of two pictures as colours() read them."""
    (_, hx, lx), (_, hy, ly) = x, y
    return sum(abs(p - q) for p, q in zip(hx, hy)) / 2, max(lx, ly) / max(1e-9, min(lx, ly))


def closest(runs, measure, gap):
    """runs: one list of picture paths per run, taken at the same moments of each run. For
    each pair of runs, their closest pair of pictures by gap(a, b) of the pictures'
    measures (a tuple whose first item orders them, or None where two cannot be compared),
    so that runs whose clocks drifted a little apart are still matched at the same moment
    of the game: yields (i, j, None) or (i, j, (gap, pa, ma, pb, mb))."""
    read = [[(p, measure(p)) for p in run] for run in runs]
    for i in range(len(read)):
        for j in range(i + 1, len(read)):
            best = None
            for pa, ma in read[i]:
                for pb, mb in read[j]:
                    g = gap(ma, mb)
                    if g is not None and (best is None or g[0] < best[0][0]):
                        best = (g, pa, ma, pb, mb)
            yield i, j, best


def compare(runs, limit, ratio_limit):
    ok = True
    for i, j, best in closest(runs, colours, lambda a, b: distance(a, b) if a[0] == b[0] else None):
        if best is None:
            print(f"runs {i + 1} and {j + 1}: no pictures of the same size")
            ok = False
            continue
        (d, ratio), pa, _, pb, _ = best
        print(f"{pa} and {pb}: colours {d:.2f} apart (limit {limit}), lit shares {ratio:.2f} to 1")
        ok = ok and d <= limit and ratio <= ratio_limit
    return 0 if ok else 1


def region(path, x0, y0, x1, y1):
    """The pixels of a region given in the virtual screen's units (120 x 75, origin at the
    centre, y downwards)."""
    w, h, raw, stride = read_png(path)
    px0, px1 = max(0, int((x0 / 120 + 0.5) * w)), min(w, int((x1 / 120 + 0.5) * w))
    py0, py1 = max(0, int((y0 / 75 + 0.5) * h)), min(h, int((y1 / 75 + 0.5) * h))
    for y in range(py0, py1):
        row = raw[y * stride + 1:(y + 1) * stride]
        for x in range(px0, px1):
            yield row[3 * x], row[3 * x + 1], row[3 * x + 2]


def share(path, x0, y0, x1, y1, test):
    hit = n = 0
    for r, g, b in region(path, x0, y0, x1, y1):
        n += 1
        hit += test(r, g, b)
    return hit / n if n else 0.0


def whitish(r, g, b): return min(r, g, b) > 170
def bluish(r, g, b): return b > 70 and b > r + 30
def lit(r, g, b): return max(r, g, b) > 60
def pale(r, g, b): return min(r, g) > 110 and b > 130
def dim(r, g, b): return max(r, g, b) < 60
def golden(r, g, b): return r > 200 and g > 200 and b < 140
def hud_ring(r, g, b): return min(r, g, b) > 120 and b >= r


def hud_shown(p):
    return (share(p, -58, -36, -41, -18, hud_ring) > 0.045 and share(p, -12, -12, 12, 12, lit) > 0.6
            and share(p, -60, -37.5, 60, 37.5, whitish) < 0.05)


SCREENS = {
    "main-menu": lambda p: (0.06 < share(p, -45, -27, 8, -10, whitish) < 0.5 and share(p, -60, 28, -40, 37, bluish) > 0.03
                            and 0.01 < share(p, 22, 0, 42, 5, whitish) < 0.3),
    "options": lambda p: share(p, -33, -25, 33, -20, lambda r, g, b: g > 80 and g > r + 30) > 0.2,
    "rules-page": lambda p: share(p, -20, -34.5, 20, -27, pale) > 0.1 and share(p, -40, -20, 40, 20, dim) > 0.6,
    "puzzle-grid": lambda p: share(p, 22, 7.5, 48, 11.5, golden) > 0.03 and share(p, -54, -16.5, -36, -11.5, pale) > 0.05,
    "puzzle": lambda p: hud_shown(p) and share(p, 22, 7.5, 48, 11.5, golden) < 0.01,
}


def planet_colour(path):
    """The median red, green and blue of the blue pixels in the window's middle, or None."""
    blue = [c for c in region(path, -8, -8, 8, 8) if bluish(*c)]
    if len(blue) < 50:
        return None
    return tuple(sorted(c[k] for c in blue)[len(blue) // 2] for k in range(3))


def bluish_shares(paths, limit):
    shares = [share(p, -8, -8, 8, 8, bluish) for p in paths]
    for p, v in zip(paths, shares):
        print(f"{p}: bluish share {v:.2f} in the middle")
    return 0 if shares and max(shares) >= limit else 1


def still(a, b, box=(-60, -37.5, 60, 37.5)):
    if read_png(a)[:2] != read_png(b)[:2]:
        return 1
    pa, pb = list(region(a, *box)), list(region(b, *box))
    moved = sum(1 for x, y in zip(pa, pb) if x != y)
    return 0 if moved * 200 < len(pa) else 1


def compare_planets(runs, limit):
    ok = True
    gap = lambda a, b: None if a is None or b is None else (max(abs(x - y) for x, y in zip(a, b)),)
    for i, j, best in closest(runs, planet_colour, gap):
        if best is None:
            print(f"runs {i + 1} and {j + 1}: no planet seen in both")
            ok = False
            continue
        (d,), pa, ca, pb, cb = best
        print(f"{pa} {ca} and {pb} {cb}: planets {d} apart (limit {limit})")
        ok = ok and d <= limit
    return 0 if ok else 1


def split_runs(args, limit):
    if args and args[0] == "--limit":
        limit, args = float(args[1]), args[2:]
    runs, run = [], []
    for a in args + ["--"]:
        if a == "--":
            if run:
                runs.append(run)
            run = []
        else:
            run.append(a)
    if len(runs) < 2:
        raise SystemExit("windows-screens: a comparison needs two runs or more")
    return runs, limit


def main(argv):
    if len(argv) == 8 and argv[1] == "shot":
        return shot(argv[2], argv[3], *map(int, argv[4:8]))
    if len(argv) >= 3 and argv[1] == "compare":
        runs, limit = split_runs(argv[2:], 0.45)
        return compare(runs, limit, 1.6)
    if len(argv) >= 3 and argv[1] == "planet":
        runs, limit = split_runs(argv[2:], 40)
        return compare_planets(runs, limit)
    if len(argv) >= 3 and argv[1] == "bluish":
        args, limit = argv[2:], 0.8
        if args[0] == "--limit":
            limit, args = float(args[1]), args[2:]
        return bluish_shares(args, limit)
    if len(argv) in (4, 8) and argv[1] == "still":
        return still(argv[2], argv[3], *([tuple(map(float, argv[4:8]))] if len(argv) == 8 else []))
    if len(argv) == 4 and argv[1] == "is" and argv[2] in SCREENS:
        return 0 if SCREENS[argv[2]](argv[3]) else 1
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
