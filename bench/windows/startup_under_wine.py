#!/usr/bin/env python3
"""Start-up of Orbanex.exe under Wine on the demo workspace: the time from
the start until the main window is shown on the X display, best of five
(Wine itself is up before the first), next to the Linux program's.

usage: startup_under_wine.py PORTABLE_FOLDER LINUX_ORBANEX ORBX_DEMO WINE_RUN
Needs an X display with a window manager (DISPLAY), and xdotool."""

import os
import subprocess
import sys
import tempfile
import time

portable, linux_orbanex, orbx_demo, wine_run = (os.path.abspath(a) for a in sys.argv[1:5])


def shown_after(command, cwd):
    start = time.monotonic()
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=dict(os.environ, WINEDEBUG="-all"))
    window = None
    while time.monotonic() - start < 60 and not window:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Orbanex v1.4$"],
                               capture_output=True, text=True).stdout.split()
        window = found[-1] if found else None
    took = time.monotonic() - start
    if window:
        subprocess.run(["xdotool", "windowactivate", "--sync", window, "key", "--clearmodifiers", "alt+F4"])
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
    return took if window else None


with tempfile.TemporaryDirectory(prefix="orbx-startup-") as root:
    subprocess.run([orbx_demo, root], check=True, capture_output=True)
    subprocess.run([wine_run, "cmd", "/c", "exit"], capture_output=True)
    results = {}
    for name, command in (("Linux", [linux_orbanex]), ("Wine", [wine_run, os.path.join(portable, "Orbanex.exe")])):
        times = [t for t in (shown_after(command, root) for _ in range(5)) if t is not None]
        results[name] = min(times) if times else None
    print("start-up to the main window shown: " +
          ", ".join(f"{name} {t:.2f} s" if t else f"{name} never" for name, t in results.items()))
