#!/usr/bin/env python3
"""Writes the program's icon for the desktop menu as PNG files.

The globe that make_icons.py draws for orbx.ico, scaled without smoothing
to each size of the freedesktop "hicolor" theme, transparent where the icon
is.

Usage: make_app_icons.py OUTPUT_FOLDER
    (writes OUTPUT_FOLDER/hicolor/NxN/apps/orbanex.png for each size)
"""

import struct
import sys
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import make_icons  # noqa: E402

SIZES = (16, 24, 32, 48, 64, 128, 256)


def png_bytes(canvas, size):
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # no filter
        for x in range(size):
            colour = canvas.px[y * make_icons.SIZE // size][x * make_icons.SIZE // size]
            if colour is None:
                rows += b"\0\0\0\0"
            else:
                rows += bytes(make_icons.PALETTE[colour]) + b"\xff"

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    globe = make_icons.draw_globe()
    for size in SIZES:
        folder = Path(sys.argv[1]) / "hicolor" / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "orbanex.png").write_bytes(png_bytes(globe, size))


if __name__ == "__main__":
    main()
