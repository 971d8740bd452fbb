#!/usr/bin/env python3
"""windows-screens.py: the screenshots of the Windows smoke test.

  windows-screens.py shot IN.xwd OUT.png X Y WIDTH HEIGHT
      cuts the window's rectangle out of a screen dump (xwd -root, 24 or 32 bits a pixel)
      and writes it as a PNG; exits 2 (after writing it) when it is of one colour only:
      nothing was drawn yet.
  windows-screens.py compare [--limit L] A.png B.png ...
      compares the pictures pairwise, as the smoke test wrote them, on a coarse grid of
      cell averages, so that the few pixels in which two renderers differ, and animation
      of a few frames, do not count, while another scene or a missing layer does. Prints
      each pair's mean difference (0 to 255) and exits 1 when one exceeds L (default 24)
      or the sizes differ.
"""
import struct
import sys
import zlib

GRID_X, GRID_Y = 24, 15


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


def cells(path):
    w, h, raw, stride = read_png(path)
    sums = [[0, 0, 0, 0] for _ in range(GRID_X * GRID_Y)]
    for y in range(h):
        row = raw[y * stride + 1:(y + 1) * stride]
        gy = y * GRID_Y // h
        for x in range(0, w, 2):  # every other column is plenty for cell averages
            c = sums[gy * GRID_X + x * GRID_X // w]
            c[0] += row[3 * x]
            c[1] += row[3 * x + 1]
            c[2] += row[3 * x + 2]
            c[3] += 1
    return (w, h), [tuple(v / max(1, c[3]) for v in c[:3]) for c in sums]


def compare(paths, limit):
    grids = [(p, *cells(p)) for p in paths]
    worst = 0.0
    ok = True
    for i in range(len(grids)):
        for j in range(i + 1, len(grids)):
            (a, size_a, ca), (b, size_b, cb) = grids[i], grids[j]
            if size_a != size_b:
                print(f"{a} and {b}: sizes {size_a} and {size_b} differ")
                ok = False
                continue
            d = sum(abs(p - q) for u, v in zip(ca, cb) for p, q in zip(u, v)) / (3 * len(ca))
            worst = max(worst, d)
            print(f"{a} and {b}: mean difference {d:.1f} of 255")
            ok = ok and d <= limit
    return 0 if ok else 1


def main(argv):
    if len(argv) == 8 and argv[1] == "shot":
        return shot(argv[2], argv[3], *map(int, argv[4:8]))
    if len(argv) >= 3 and argv[1] == "compare":
        limit, paths = 24.0, argv[2:]
        if paths[0] == "--limit":
            limit, paths = float(paths[1]), paths[2:]
        if len(paths) < 2:
            raise SystemExit("windows-screens: compare needs two pictures or more")
        return compare(paths, limit)
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
