#!/usr/bin/env python3
"""The icons in data/ must be what the generator draws, in the form the
packer needs: 766 bytes, one 32 x 32 16-colour image of 744 bytes.

Usage: check_icons.py make_icons.py DATA_FOLDER SCRATCH_FOLDER
"""

import struct
import subprocess
import sys
from pathlib import Path


def check_form(path):
    data = path.read_bytes()
    assert len(data) == 766, f"{path}: {len(data)} bytes, not 766"
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (reserved, kind, count) == (0, 1, 1), f"{path}: not a single-image icon file"
    width, height, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6)
    assert (width, height, colours, size, offset) == (32, 32, 16, 744, 22), f"{path}: directory entry"
    header_size, bmp_width, bmp_height, _, bit_count = struct.unpack_from("<IiiHH", data, 22)
    assert (header_size, bmp_width, bmp_height, bit_count) == (40, 32, 64, 4), f"{path}: bitmap header"
    return data


def main():
    generator, data_folder, scratch = (Path(a) for a in sys.argv[1:4])
    subprocess.run([sys.executable, str(generator), str(scratch)], check=True)
    shipped = {name: check_form(data_folder / name) for name in ("sfx.ico", "orbx.ico")}
    for name, data in shipped.items():
        assert (scratch / name).read_bytes() == data, f"data/{name} differs from what {generator.name} draws"
    assert shipped["sfx.ico"][22:] != shipped["orbx.ico"][22:], "the two icons are the same picture"
    print("icons: both 766 bytes, 32 x 32 in 16 colours, and reproduced by the generator")


if __name__ == "__main__":
    main()
