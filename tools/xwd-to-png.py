#!/usr/bin/env python3
"""xwd-to-png.py IN.xwd OUT.png: turns a 24- or 32-bit X window dump (xwd -root) into a PNG.
Exits 2 (after writing it) when the picture is of one colour only: nothing was drawn."""
import struct
import sys
import zlib


def read(source):
    """The dump's width, height and rows of RGB bytes (three a pixel)."""
    data = open(source, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, ncolors = fields[14:17], fields[19]
    if bits_per_pixel not in (24, 32):
        raise SystemExit(f"xwd-to-png: {bits_per_pixel} bits a pixel are not read")
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    pixels = data[header_size + 12 * ncolors:]
    step = bits_per_pixel // 8
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:(y + 1) * bytes_per_line]
        out = bytearray()
        for x in range(width):
            v = int.from_bytes(line[x * step:(x + 1) * step], "little" if byte_order == 0 else "big")
            out += bytes((v & m) >> s for m, s in zip(masks, shifts))
        rows.append(bytes(out))
    return width, height, rows


def write_png(width, height, rows, target):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(b"\0" + row for row in rows), 6)) + chunk(b"IEND", b"")
    open(target, "wb").write(png)


def convert(source, target):
    width, height, rows = read(source)
    write_png(width, height, rows, target)
    return len(set(rows)) > 1 or len(set(rows[0][i:i + 3] for i in range(0, 3 * width, 3))) > 1


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    sys.exit(0 if convert(sys.argv[1], sys.argv[2]) else 2)
