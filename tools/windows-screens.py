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


def compare(runs, limit, ratio_limit):
    """runs: one list of picture paths per run, taken at the same moments of each run. Each
    pair of runs is judged by its closest pair of pictures, so that runs whose clocks
    drifted a little apart are still matched at the same moment of the game."""
    read = [[(p, colours(p)) for p in run] for run in runs]
    ok = True
    for i in range(len(read)):
        for j in range(i + 1, len(read)):
            best = None
            for pa, ca in read[i]:
                for pb, cb in read[j]:
                    if ca[0] != cb[0]:
                        continue
                    d, ratio = distance(ca, cb)
                    if best is None or d < best[0]:
                        best = (d, ratio, pa, pb)
            if best is None:
                print(f"runs {i + 1} and {j + 1}: no pictures of the same size")
                ok = False
                continue
            d, ratio, pa, pb = best
            print(f"{pa} and {pb}: colours {d:.2f} apart (limit {limit}), lit shares {ratio:.2f} to 1")
            ok = ok and d <= limit and ratio <= ratio_limit
    return 0 if ok else 1


def main(argv):
    if len(argv) == 8 and argv[1] == "shot":
        return shot(argv[2], argv[3], *map(int, argv[4:8]))
    if len(argv) >= 3 and argv[1] == "compare":
        limit, args = 0.45, argv[2:]
        if args[0] == "--limit":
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
            raise SystemExit("windows-screens: compare needs two runs or more")
        return compare(runs, limit, 1.6)
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
