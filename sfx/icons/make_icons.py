#!/usr/bin/env python3
"""Draws the two icons that ship beside Orbanex and writes them as .ico files.

Both are 32 x 32 pixels in the 16 standard colours, stored the way the
self-extracting converter needs them: a 6-byte icon directory, one 16-byte
entry and a 744-byte image (40-byte bitmap header with the doubled height,
16 palette entries, 512 bytes of 4-bit pixels, 128 bytes of AND mask).

    sfx.ico   a parcel with an arrow rising out of it (the stub's own icon)
    orbx.ico  a globe with a ring around it (the program's icon)

Usage: make_icons.py OUTPUT_FOLDER   (writes OUTPUT_FOLDER/sfx.ico and orbx.ico)
"""

import math
import struct
import sys
from pathlib import Path

SIZE = 32

# The 16 standard colours, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)


class Canvas:
    """A 32 x 32 grid of palette indices; None is transparent."""

    def __init__(self):
        self.px = [[None] * SIZE for _ in range(SIZE)]

    def put(self, x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def polygon(self, points, colour):
        """Fills a polygon by testing each pixel centre (even-odd rule)."""
        for y in range(SIZE):
            for x in range(SIZE):
                if inside(points, x + 0.5, y + 0.5):
                    self.put(x, y, colour)

    def outline(self, colour):
        """Draws colour on every transparent pixel next to a painted one."""
        painted = {(x, y) for y in range(SIZE) for x in range(SIZE) if self.px[y][x] is not None}
        for x, y in painted:
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                if (x + dx, y + dy) not in painted:
                    self.put(x + dx, y + dy, colour)


def inside(points, px, py):
    result = False
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
            result = not result
    return result


def draw_parcel():
    c = Canvas()
    # the parcel, seen from the front and a little from above
    c.polygon([(3, 17), (9, 12), (29, 12), (23, 17)], YELLOW)   # open top
    c.polygon([(23, 17), (29, 12), (29, 26), (23, 31)], OLIVE)  # right side
    c.rect(3, 17, 22, 30, OLIVE)                                # front
    c.rect(3, 17, 22, 18, YELLOW)
    c.rect(11, 19, 14, 30, MAROON)                              # tape
    # the arrow rising out of the open top
    c.polygon([(16, 1), (25, 9), (20, 9), (20, 17), (12, 17), (12, 9), (7, 9)], LIME)
    c.polygon([(16, 3), (21, 8), (18, 8), (18, 16), (16, 16)], GREEN)
    c.outline(BLACK)
    return c


def draw_globe():
    c = Canvas()
    cx, cy, r = 15.5, 15.5, 12.0
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            d = (dx * dx + dy * dy) ** 0.5
            if d <= r:
                # light from the upper left
                light = -(dx + dy) / (2 * r)
                colour = AQUA if light > 0.35 else TEAL if light > 0.0 else BLUE if light > -0.3 else NAVY
                c.put(x, y, colour)
    # the equator and one meridian
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            if dx * dx + dy * dy > r * r:
                continue
            meridian = abs(((dx / 5.0) ** 2 + (dy / r) ** 2) ** 0.5 - 1) * 5.0 < 0.55
            if abs(dy) < 0.6 or meridian:
                c.put(x, y, WHITE if dx + dy < 0 else SILVER)
    c.outline(BLACK)
    # a ring, tilted, passing in front of the lower half
    for i in range(720):
        t = i / 720 * 2 * math.pi
        x = cx + 15.0 * math.cos(t)
        y = cy + 4.5 * math.sin(t) + 3.0 * math.cos(t) * -1
        if math.sin(t) > -0.2 or (x - cx) ** 2 + (y - cy) ** 2 > r * r:
            c.put(int(x), int(y), YELLOW)
            c.put(int(x), int(y) + 1, OLIVE)
    return c


def image_bytes(canvas):
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, 512 + 128, 0, 0, 0, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    pixels = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # bitmaps run bottom-up
        row = [canvas.px[y][x] for x in range(SIZE)]
        for x in range(0, SIZE, 2):
            hi, lo = row[x] or 0, row[x + 1] or 0
            pixels.append(hi << 4 | lo)
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (row[x] is None)
        mask += bits.to_bytes(4, "big")
    image = header + palette + bytes(pixels) + bytes(mask)
    assert len(image) == 744, len(image)
    return image


def ico_bytes(canvas):
    image = image_bytes(canvas)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    data = directory + entry + image
    assert len(data) == 766
    return data


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / "sfx.ico").write_bytes(ico_bytes(draw_parcel()))
    (out / "orbx.ico").write_bytes(ico_bytes(draw_globe()))


if __name__ == "__main__":
    main()
