#!/usr/bin/env python3
"""Pack time of orbx.exe under Wine next to Linux orbx, on the generated
bench package (60 MB unless told), without the deflate cache, best of three
runs each; and whether the two archives are the same bytes.

usage: pack_under_wine.py LINUX_BUILD_BIN WINDOWS_ORBX WINE_RUN [MEGABYTES]
LINUX_BUILD_BIN holds orbx and packaging_bench (build/bin)."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

linux_bin, windows_orbx, wine_run = (os.path.abspath(a) for a in sys.argv[1:4])
megabytes = sys.argv[4] if len(sys.argv) > 4 else "60"
data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")


def best_of_three(command, cwd):
    env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000", WINEDEBUG="-all")
    best = None
    for _ in range(3):
        start = time.monotonic()
        subprocess.run(command, cwd=cwd, env=env, check=True, capture_output=True)
        took = time.monotonic() - start
        best = took if best is None else min(best, took)
    return best


with tempfile.TemporaryDirectory(prefix="orbx-wine-bench-") as root:
    subprocess.run([os.path.join(linux_bin, "packaging_bench"), root, megabytes, "keep", "--package-only"],
                   check=True, capture_output=True)
    work = os.path.join(root, "work")
    os.mkdir(work)
    for stock in ("skys.txt", "sounds.txt", "textures.txt"):
        shutil.copy(os.path.join(data, stock), work)
    pack = ["pack", "--install-dir", os.path.join(root, "Dravik"), "--include-list",
            os.path.join(root, "includes.txt"), "--no-cache", "-o"]
    # Wine starts its services on the first run; that is not the packing's.
    subprocess.run([wine_run, windows_orbx, "--help"], capture_output=True)
    linux = best_of_three([os.path.join(linux_bin, "orbx")] + pack + [os.path.join(root, "linux.zip")], work)
    wine = best_of_three([wine_run, windows_orbx] + pack + [os.path.join(root, "wine.zip")], work)
    with open(os.path.join(root, "linux.zip"), "rb") as a, open(os.path.join(root, "wine.zip"), "rb") as b:
        same = a.read() == b.read()
    print(f"package: {megabytes} MB; Linux orbx pack {linux:.2f} s, orbx.exe pack under Wine {wine:.2f} s, "
          f"ratio {wine / linux:.2f}; archives {'the same bytes' if same else 'DIFFER'}")
    sys.exit(0 if same else 1)
