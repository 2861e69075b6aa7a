#!/usr/bin/env python3
"""Writes zembra.ico: the program's icon, one 16x16 and one 32x32 image.

The picture is a white "Z" on a rounded teal square, drawn from shapes and
smoothed by supersampling, so the file can be made again byte for byte:

    python3 resources/make-icon.py [output]   (default: resources/zembra.ico)

Each image is a 32-bit BGRA bitmap with its alpha channel and the 1-bit AND
mask that older systems use, as the ICO format stores them.
"""
import os
import struct
import sys

SUPERSAMPLE = 8
TEAL_TOP = (0x1F, 0x9E, 0x9A)
TEAL_BOTTOM = (0x0E, 0x5E, 0x6E)
WHITE = (0xFF, 0xFF, 0xFF)


def inside_rounded_square(x, y, radius):
    """x, y in 0..1; a square with corners rounded by radius."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_z(x, y):
    """The letter: two bars joined by a diagonal, in 0..1 coordinates."""
    left, right, top, bottom, bar = 0.24, 0.76, 0.22, 0.78, 0.14
    if left <= x <= right and top <= y <= top + bar:
        return True
    if left <= x <= right and bottom - bar <= y <= bottom:
        return True
    if top + bar <= y <= bottom - bar:
        # The diagonal runs from the top bar's right end to the bottom bar's
        # left end; its horizontal thickness is 2 * half.
        t = (y - (top + bar)) / ((bottom - bar) - (top + bar))
        centre = (right - 0.09) + t * ((left + 0.09) - (right - 0.09))
        half = 0.11
        return centre - half <= x <= centre + half
    return False


def render(size):
    """Rows of (b, g, r, a) pixels, top row first."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            cover = letter = 0
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    if inside_rounded_square(x, y, 0.2):
                        cover += 1
                        if inside_z(x, y):
                            letter += 1
            alpha = round(255 * cover / (n * n))
            if cover == 0:
                row.append((0, 0, 0, 0))
                continue
            t = py / max(size - 1, 1)
            base = [round(a + t * (b - a)) for a, b in zip(TEAL_TOP, TEAL_BOTTOM)]
            mix = letter / cover
            r, g, b = [round(c + mix * (w - c)) for c, w in zip(base, WHITE)]
            row.append((b, g, r, alpha))
        rows.append(row)
    return rows


def bitmap(size):
    """One icon image: header, colour bitmap and AND mask, bottom row first."""
    rows = render(size)
    colour = b"".join(bytes(p) for row in reversed(rows) for p in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + bytes(mask)


def icon(sizes):
    images = [bitmap(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "zembra.ico")
    with open(target, "wb") as f:
        f.write(icon([16, 32]))


if __name__ == "__main__":
    main()
