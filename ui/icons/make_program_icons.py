#!/usr/bin/env python3
"""Draws the Windows program's icons, in every size Windows asks for (16 to
256 pixels, 32-bit colour with alpha; the 256-pixel image as PNG), and
writes them as .ico files:

    orbanex.ico       a globe with a ring around it, as the 32-pixel orbx.ico
    map_list.ico      a page with the globe: a map list (.dml)
    include_list.ico  a page with lines and a plus: an include list (.dil)

Each pixel is the cover of 4 x 4 samples, so edges are smooth at every size.

Usage: make_program_icons.py OUTPUT_FOLDER
"""

import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 20, 24, 32, 40, 48, 64, 96, 128, 256)
SAMPLES = 4


def globe(x, y):
    """The colour (r, g, b) at a point of the unit square, or None."""
    cx, cy, r = 0.5, 0.5, 0.38
    dx, dy = x - cx, y - cy
    # the ring, tilted, in front of the lower half
    ring = ((dx / 0.47) ** 2 + ((dy - 0.09 * dx / 0.47 * -1) / 0.14) ** 2)
    on_ring = abs(ring - 1) < 0.18
    if on_ring and (dy > 0.02 or dx * dx + dy * dy > r * r):
        return (230, 200, 40) if ring < 1 else (150, 120, 20)
    if dx * dx + dy * dy <= r * r:
        if abs(dy) < 0.018 or abs(((dx / 0.16) ** 2 + (dy / r) ** 2) ** 0.5 - 1) < 0.09:
            return (245, 245, 245) if dx + dy < 0 else (190, 190, 190)
        light = -(dx + dy) / (2 * r)
        shade = max(0.0, min(1.0, 0.55 + light))
        return (int(20 + 40 * shade), int(90 + 130 * shade), int(150 + 100 * shade))
    if r * r < dx * dx + dy * dy <= (r + 0.025) ** 2:
        return (10, 30, 70)
    return None


def page(x, y, inner):
    """A page with a folded corner, the picture inner drawn on its lower part."""
    left, right, top, bottom, fold = 0.16, 0.84, 0.04, 0.96, 0.2
    if not (left <= x <= right and top <= y <= bottom):
        return None
    if x - (right - fold) > y - top:  # the cut corner
        return None
    edge = 0.035
    if x < left + edge or x > right - edge or y < top + edge or y > bottom - edge or \
            abs((x - (right - fold)) - (y - top)) < edge * 0.8:
        return (90, 90, 90)
    if x > right - fold and y < top + fold:
        return (200, 200, 200)
    colour = inner((x - 0.22) / 0.56, (y - 0.36) / 0.56)
    return colour or (255, 255, 255)


def lines_and_plus(x, y):
    if 0 <= x <= 1 and 0 <= y <= 1:
        if 0.6 <= x <= 0.95 and 0.55 <= y <= 0.95 and (abs(x - 0.775) < 0.07 or abs(y - 0.75) < 0.07):
            return (30, 140, 40)
        for row in (0.05, 0.25, 0.45, 0.65):
            if abs(y - row) < 0.06 and 0.05 <= x <= (0.95 if row < 0.4 else 0.5):
                return (60, 90, 160)
    return None


def render(draw, size):
    """Rows of (r, g, b, a), top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0]
            cover = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = draw((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c:
                        cover += 1
                        for i in range(3):
                            total[i] += c[i]
            if cover:
                row.append(tuple(t // cover for t in total) + (255 * cover // (SAMPLES * SAMPLES),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def dib(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(v for r, g, b, a in row for v in (b, g, r, a)) for row in reversed(rows))
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = 0
        for r, g, b, a in row:
            bits = bits << 1 | (a == 0)
        bits <<= stride * 8 - size
        mask += bits.to_bytes(stride, "big")
    return header + pixels + bytes(mask)


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(draw):
    images = [(size, png(render(draw, size)) if size == 256 else dib(render(draw, size))) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / "orbanex.ico").write_bytes(ico(globe))
    (out / "map_list.ico").write_bytes(ico(lambda x, y: page(x, y, globe)))
    (out / "include_list.ico").write_bytes(ico(lambda x, y: page(x, y, lines_and_plus)))


if __name__ == "__main__":
    main()
