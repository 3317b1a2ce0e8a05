#!/usr/bin/env python3
"""Draws the About box's picture and writes it as an 8-bit BMP.

121 x 121 pixels in 256 colours: a shaded globe on a night sky with a
golden ring around it, the program's icon drawn larger. The palette is three
ramps: 0-95 sky, 96-191 globe (sea and land), 192-255 ring.

Usage: make_about_picture.py OUTPUT.bmp
"""

import math
import struct
import sys

SIZE = 121
CENTRE = (SIZE - 1) / 2
RADIUS = 42.0
LIGHT = (-0.45, -0.55, 0.70)  # towards the viewer, from the upper left


def ramp(first, last, count):
    return [tuple(round(a + (b - a) * i / (count - 1)) for a, b in zip(first, last)) for i in range(count)]


SKY = ramp((4, 6, 24), (30, 44, 96), 96)
SEA = ramp((6, 24, 70), (110, 170, 255), 48)
LAND = ramp((10, 40, 12), (140, 220, 110), 48)
RING = ramp((90, 56, 4), (255, 230, 130), 64)
PALETTE = SKY + SEA + LAND + RING
assert len(PALETTE) == 256


def shade(level, ramp_first, ramp_length):
    return ramp_first + max(0, min(ramp_length - 1, round(level * (ramp_length - 1))))


def is_land(lat, lon):
    """A few blobby continents on the sphere."""
    value = math.sin(3 * lon) * math.cos(2 * lat) + 0.6 * math.sin(5 * lat + lon) + 0.35 * math.cos(7 * lon - 2 * lat)
    return value > 0.55


def ring_point(x, y):
    """Distance from the tilted ring's centre line and whether it is behind the globe."""
    dx, dy = x - CENTRE, y - CENTRE
    tilt = math.radians(-20)
    rx = dx * math.cos(tilt) - dy * math.sin(tilt)
    ry = dx * math.sin(tilt) + dy * math.cos(tilt)
    ellipse = math.hypot(rx / 58.0, ry / 17.0)
    return abs(ellipse - 1.0) * 17.0, ry < 0


def pixel(x, y):
    dx, dy = (x - CENTRE) / RADIUS, (y - CENTRE) / RADIUS
    ring_distance, ring_behind = ring_point(x, y)
    on_ring = ring_distance < 3.2
    inside = dx * dx + dy * dy <= 1.0
    if on_ring and not (inside and ring_behind):
        return shade(1.0 - ring_distance / 3.2 * 0.7, 192, 64)
    if inside:
        dz = math.sqrt(1.0 - dx * dx - dy * dy)
        light = max(0.0, dx * LIGHT[0] + dy * LIGHT[1] + dz * LIGHT[2])
        level = 0.15 + 0.85 * light
        lat = math.asin(-dy)
        lon = math.atan2(dx, dz) + 0.6
        if is_land(lat, lon):
            return shade(level, 144, 48)
        return shade(level, 96, 48)
    # The sky: a soft glow around the globe and a few stars.
    distance = math.hypot(x - CENTRE, y - CENTRE)
    glow = max(0.0, 1.0 - (distance - RADIUS) / 30.0) * 0.8
    if (x * 37 + y * 91) % 211 == 0:
        glow = 1.0
    return shade(glow, 0, 96)


def bmp(width, height, rows):
    stride = (width + 3) & ~3
    pixels = b"".join(bytes(row) + bytes(stride - width) for row in reversed(rows))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    return header + info + palette + pixels


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(sys.argv[1], "wb") as out:
        out.write(bmp(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
