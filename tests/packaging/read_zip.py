#!/usr/bin/env python3
"""Lists a zip archive with Python's own reader, independent of libzip.

Prints one line per entry: name, "stored" or "deflated", size, CRC-32 of the
contents as read (checked against the recorded one); then "comment" and the comment in hex. Exits 1 when the archive
cannot be read or an entry's CRC is wrong.
"""
import sys
import zipfile
import zlib

try:
    with zipfile.ZipFile(sys.argv[1]) as z:
        bad = z.testzip()
        if bad is not None:
            print(f"bad entry {bad}")
            sys.exit(1)
        for info in z.infolist():
            method = {zipfile.ZIP_STORED: "stored", zipfile.ZIP_DEFLATED: "deflated"}.get(info.compress_type, "other")
            digest = format(zlib.crc32(z.read(info)), "08x")
            print(f"{info.filename}\t{method}\t{info.file_size}\t{digest}")
        print(f"comment\t{z.comment.hex()}")
except (zipfile.BadZipFile, OSError) as error:
    print(f"unreadable {error}")
    sys.exit(1)
