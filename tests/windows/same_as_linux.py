#!/usr/bin/env python3
"""orbx.exe under Wine against Linux orbx on the same files: scan prints the
same lines, pack, pack --file-id, pack --sfx and sfx write the same bytes,
verify says the same, for the demo workspace, for a map whose name and
folder are outside the ANSI code page (café_Ω.bsp in Карты), and for a map
and an archive in a folder whose path is over 300 characters long.

usage: same_as_linux.py LINUX_ORBX ORBX_DEMO WINDOWS_ORBX WINE_RUN
Exit 0 when every result agrees; 1 with the differences otherwise."""

import os
import shutil
import subprocess
import sys
import tempfile

linux_orbx, orbx_demo, windows_orbx, wine_run = sys.argv[1:5]
failures = []


def run(program, args, cwd):
    command = [wine_run, windows_orbx] if program == "windows" else [linux_orbx]
    # A conversion puts the zip in the trash, Wine's recycle bin included:
    # a trash of the test's own.
    env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000", WINEDEBUG="-all",
               XDG_DATA_HOME=os.path.join(os.path.dirname(cwd), "data-" + program))
    done = subprocess.run(command + args, cwd=cwd, env=env, capture_output=True, timeout=300)
    return done.returncode, done.stdout, done.stderr


def compare(what, args, work, outputs=()):
    """Runs args in two copies of work; the exit status, standard output and
    the named output files must agree."""
    results = {}
    for side in ("linux", "windows"):
        folder = os.path.join(work, side)
        results[side] = run(side, args, folder) + tuple(read(os.path.join(folder, name)) for name in outputs)
    linux, windows = results["linux"], results["windows"]
    if linux[0] != windows[0] or linux[1] != windows[1]:
        failures.append(f"{what}: exit {linux[0]} / {windows[0]}\n  linux:   {linux[1][:400]!r}\n"
                        f"  windows: {windows[1][:400]!r}\n  windows stderr: {windows[2][:400]!r}")
    for name, a, b in zip(outputs, linux[3:], windows[3:]):
        if a is None or a != b:
            failures.append(f"{what}: {name} differs ({'missing' if a is None else len(a)} / "
                            f"{'missing' if b is None else len(b)} bytes)")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


with tempfile.TemporaryDirectory(prefix="orbx-same-") as root:
    base = os.path.join(root, "base")
    subprocess.run([orbx_demo, base], check=True, capture_output=True)
    # A map and a folder of its own that no single code page holds.
    maps = os.path.join(base, "Dravik", "main", "maps")
    odd_folder = os.path.join(base, "\u041a\u0430\u0440\u0442\u044b")
    os.mkdir(odd_folder)
    shutil.copy(os.path.join(maps, "dm_canyon.bsp"), os.path.join(odd_folder, "caf\u00e9_\u03a9.bsp"))
    shutil.copy(os.path.join(maps, "dm_canyon.bsp"), os.path.join(maps, "caf\u00e9_\u03a9.bsp"))
    with open(os.path.join(base, "orbx.ini"), "a", encoding="utf-8") as ini:
        ini.write("[SFX]\nCaption=Install \u00e9\nMessage=Sure?\nMessageType=Confirmation\n")
    with open(os.path.join(base, "about.txt"), "w", encoding="utf-8") as about:
        about.write("Canyon \u00e9dition\nfor Dravik\n")
    # A map folder whose path runs past 300 characters, where Windows needs
    # the long form of paths.
    deep = os.path.join("d" * 120, "e" * 120, "f" * 70)
    os.makedirs(os.path.join(base, deep))
    shutil.copy(os.path.join(maps, "dm_canyon.bsp"), os.path.join(base, deep, "deep_canyon.bsp"))
    # The tools find ZipSFX.bin in the current folder first: one stub for both.
    shutil.copy(os.path.join(os.path.dirname(linux_orbx), "ZipSFX.bin"), base)

    cases = [
        ("scan", ["scan", "--map-list", "demo.dml", "--include-list", "demo.dil", "--exists"], []),
        ("scan of a non-ANSI name", ["scan", "--map-dir", odd_folder, "caf\u00e9_\u03a9.bsp", "--exists"], []),
        ("pack", ["pack", "--map-list", "demo.dml", "--include-list", "demo.dil", "--no-cache", "-o", "out.zip"],
         ["out.zip"]),
        ("pack of a non-ANSI name", ["pack", "caf\u00e9_\u03a9.bsp", "--no-cache", "-o", "\u00e9\u03a9.zip"],
         ["\u00e9\u03a9.zip"]),
        ("pack --file-id", ["pack", "dm_canyon.bsp", "--no-cache", "--file-id", "about.txt", "-o", "diz.zip"],
         ["diz.zip"]),
        ("pack --sfx", ["pack", "dm_canyon.bsp", "--no-cache", "--sfx", "-o", "sfx.zip"], ["sfx.exe"]),
        ("verify", ["verify", "out.zip"], []),
        ("verify of a program", ["verify", "sfx.exe"], []),
        ("sfx", ["sfx", "\u00e9\u03a9.zip"], ["\u00e9\u03a9.exe"]),
        ("pack past 300 characters", ["pack", "--map-dir", deep, "deep_canyon.bsp", "--no-cache", "-o",
                                      os.path.join(deep, "deep.zip")], [os.path.join(deep, "deep.zip")]),
    ]
    for side in ("linux", "windows"):
        shutil.copytree(base, os.path.join(root, side), symlinks=True)
    # orbx.ini names the install by its Linux path, which Wine reaches on
    # its Z: drive, so both read the same files.
    for what, args, outputs in cases:
        compare(what, args, root, outputs)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"{len(cases)} passed, 0 failed")
