#!/usr/bin/env python3
"""Writes the compressed files a Debian package carries beside its
programs: the manual page, and a changelog with one entry for this version.
gzip's own header time is left at zero, so the same input gives the same
bytes.

Usage: make_debian_docs.py changelog VERSION MAINTAINER OUTPUT.gz
       make_debian_docs.py gzip INPUT OUTPUT.gz
"""

import email.utils
import gzip
import os
import subprocess
import sys


def compressed(data, output):
    with open(output, "wb") as raw, gzip.GzipFile(fileobj=raw, mode="wb", compresslevel=9, mtime=0,
                                                   filename="") as out:
        out.write(data)


def release_time():
    """The time of the last commit when the sources are a git checkout, so a
    rebuild of the same sources says the same."""
    if "SOURCE_DATE_EPOCH" in os.environ:
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        done = subprocess.run(["git", "log", "-1", "--format=%ct"], capture_output=True, text=True, check=True,
                              cwd=os.path.dirname(os.path.abspath(__file__)))
        return int(done.stdout.strip())
    except (OSError, subprocess.CalledProcessError, ValueError):
        return 0


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "changelog":
        version, maintainer, output = sys.argv[2:]
        date = email.utils.formatdate(release_time()).replace("-0000", "+0000")
        text = (f"orbanex ({version}) unstable; urgency=medium\n\n"
                f"  * Orbanex {version}, packaged from its own build.\n\n"
                f" -- {maintainer}  {date}\n")
        compressed(text.encode(), output)
    elif len(sys.argv) == 4 and sys.argv[1] == "gzip":
        with open(sys.argv[2], "rb") as f:
            compressed(f.read(), sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
