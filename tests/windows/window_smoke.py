#!/usr/bin/env python3
"""The Windows window program under Wine, as a new user meets it, on an X
display with a window manager (a private Xvfb and openbox when DISPLAY is
unset):

1. a first start in an empty working folder finds the game installed under
   C:\\Games\\Dravik of the Wine prefix, and Setup Directories writes it to
   orbx.ini; the main window "Orbanex v1.4" then opens at 640 x 480;
2. a ready workspace with demo.dml and demo.dil loaded: Make Zip (File, Make
   Zip..., the offered name) writes the archive that Linux `orbx pack` makes
   from the same files, byte for byte;
3. the setup program made by orbx.exe from the portable folder installs it
   with /auto, and Orbanex.exe starts from the installed copy.

Screenshots of each step go to OUTPUT_FOLDER.

usage: window_smoke.py PORTABLE_FOLDER LINUX_ORBX ORBX_DEMO WINE_RUN STUB64 OUTPUT_FOLDER
STUB64 is a 64-bit build of the installer stub: Wine here runs 64-bit
programs only, while the shipped setup carries the 32-bit one."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

portable, linux_orbx, orbx_demo, wine_run, stub64, shots = (os.path.abspath(a) for a in sys.argv[1:7])
here = os.path.dirname(os.path.abspath(__file__))
prefix = os.environ.get("ORBX_WINDOWS_PREFIX", os.path.expanduser("~/.cache/orbanex-windows"))
wineprefix = os.environ.get("ORBX_WINEPREFIX", os.path.join(prefix, "wine"))
epoch = "1700000000"
failures = []
os.makedirs(shots, exist_ok=True)


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def xdotool(*args, timeout=60):
    done = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)
    return done.stdout.strip()


def wait_for_window(title, seconds=90, min_width=0):
    """The newest visible window of that title at least min_width wide."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = xdotool("search", "--onlyvisible", "--name", "^" + title + "$").split()
        wide = [w for w in found if (geometry(w)[0] or 0) >= min_width]
        if wide:
            return wide[-1]
        time.sleep(0.5)
    return None


def main_window(seconds=90, boxes=None, offer_key="Escape"):
    """The main window, once it shows; a message box of the program's title
    that comes first is photographed and answered with Enter. The offer to
    make the stock lists from the install, which a first start and the
    shipped lists bring, is photographed and answered with offer_key (Escape
    keeps the lists, Return makes them)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        main = wait_for_window("Orbanex v1.4", 1, min_width=600)
        if main:
            return main
        offer = wait_for_window("Stock Lists from Install", 1)
        if offer:
            time.sleep(1)
            screenshot("stock-lists-offer.png")
            xdotool("windowactivate", "--sync", offer)
            xdotool("key", "--clearmodifiers", offer_key)
            time.sleep(1)
            continue
        box = wait_for_window("Orbanex v1.4", 1)
        if box and boxes is not None:
            time.sleep(1)
            boxes.append(box)
            screenshot(f"box-{len(boxes)}.png")
            xdotool("windowactivate", "--sync", box)
            xdotool("key", "--clearmodifiers", "Return")
            time.sleep(1)
    return None


def geometry(window):
    """The client area's size, as the program asked for it."""
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    size = {}
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("Width:"):
            size["w"] = int(line.split()[1])
        if line.startswith("Height:"):
            size["h"] = int(line.split()[1])
    return size.get("w"), size.get("h")


def frame_size(window):
    """The whole window's size, the window manager's frame included: the
    sizes of the Window menu are the frame's."""
    width, height = geometry(window)
    out = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True, text=True).stdout
    if "=" not in out or width is None:
        return width, height
    left, right, top, bottom = (int(v) for v in out.split("=")[1].split(","))
    return width + left + right, height + top + bottom


def screenshot(name, window=None):
    """The screen, or the inside of one window."""
    subprocess.run([sys.executable, os.path.join(here, "x_screenshot.py"), os.path.join(shots, name)] +
                   ([window] if window else []), check=False)


def start(program, cwd, *args):
    env = dict(os.environ, SOURCE_DATE_EPOCH=epoch, WINEDEBUG="-all", WINEPREFIX=wineprefix)
    return subprocess.Popen([wine_run, program, *args], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def close(process, window):
    if window:
        xdotool("windowactivate", "--sync", window)
        xdotool("key", "--clearmodifiers", "alt+F4")
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def windows_path(path):
    return subprocess.run([wine_run, "winepath", "-w", path], capture_output=True,
                          text=True, env=dict(os.environ, WINEPREFIX=wineprefix)).stdout.strip()


def own_display():
    if os.environ.get("DISPLAY"):
        return []
    number = 90 + os.getpid() % 100
    xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.environ["DISPLAY"] = f":{number}"
    time.sleep(2)
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    return [wm, xvfb]


helpers = own_display()
game = os.path.join(wineprefix, "drive_c", "Games", "Dravik")
made_game = not os.path.exists(game)
try:
    with tempfile.TemporaryDirectory(prefix="orbx-window-smoke-") as root:
        demo = os.path.join(root, "demo")
        subprocess.run([orbx_demo, demo], check=True, capture_output=True)
        if made_game:
            shutil.copytree(os.path.join(demo, "Dravik"), game, symlinks=False)
        # Wine comes up once before anything is timed or watched.
        subprocess.run([wine_run, "cmd", "/c", "exit"], capture_output=True,
                       env=dict(os.environ, WINEPREFIX=wineprefix), timeout=300)

        # 1. First start.
        first = os.path.join(root, "first")
        os.mkdir(first)
        orbanex = os.path.join(portable, "Orbanex.exe")
        process = start(orbanex, first)
        setup = wait_for_window("Setup Directories")
        check(setup is not None, "a first start opens Setup Directories")
        main = None
        if setup:
            time.sleep(2)
            screenshot("1-setup-directories.png")
            xdotool("windowactivate", "--sync", setup)
            xdotool("key", "--clearmodifiers", "Return")
            # The install has stock content: the offer to make the lists
            # from it comes first and is taken; then a box tells what was
            # written.
            boxes = []
            main = main_window(boxes=boxes, offer_key="Return")
            check(main is not None, f"OK in Setup Directories opens the main window (after {len(boxes)} box)")
        if main:
            time.sleep(2)
            screenshot("2-main-window-first-start.png")
            # Wine gives the window the frame Windows would draw and sizes it
            # by that; the window manager's own border may add a pixel a side.
            width, height = frame_size(main)
            check(abs(width - 640) <= 2 and abs(height - 480) <= 2,
                  f"the main window is 640 x 480, frame included (it is {width} x {height})")
        close(process, main or setup)
        ini = open(os.path.join(first, "orbx.ini"), "rb").read() if os.path.exists(
            os.path.join(first, "orbx.ini")) else b""
        check(b"DravikInstallDir=C:\\Games\\Dravik" in ini,
              "the first start found the game under C:\\Games\\Dravik (orbx.ini: %r)" % ini[:200])

        # 2. A ready workspace: the demo's, with the game at C:\Games\Dravik.
        output = os.path.join(root, "output")
        os.mkdir(output)
        ini = ("[Path]\r\nDravikInstallDir=C:\\Games\\Dravik\r\nDefaultOutputDir=%s\r\n"
               "DefaultMapDir=C:\\Games\\Dravik\\main\\maps\r\n" % windows_path(output))
        with open(os.path.join(demo, "orbx.ini"), "w", newline="") as f:
            f.write(ini)
        process = start(orbanex, demo, "demo.dml", "demo.dil")
        main = main_window()
        check(main is not None, "the workspace opens the main window")
        archives = []
        if main:
            time.sleep(4)
            screenshot("3-workspace-loaded.png")
            screenshot("3-main-window.png", main)
            xdotool("windowactivate", "--sync", main)
            xdotool("key", "--clearmodifiers", "alt+f")
            time.sleep(1)
            xdotool("key", "--clearmodifiers", "z")
            chooser = wait_for_window("Save to ...", 30)
            check(chooser is not None, "Make Zip asks where to save")
            if chooser:
                time.sleep(1)
                xdotool("type", "--delay", "50", "demo")
                screenshot("4-save-to.png")
                xdotool("key", "--clearmodifiers", "Return")
                end = time.monotonic() + 120
                while time.monotonic() < end and not archives:
                    archives = [n for n in os.listdir(output) if n.endswith(".zip")]
                    time.sleep(1)
                time.sleep(3)
                screenshot("5-make-zip-done.png")
                xdotool("key", "--clearmodifiers", "Return")
        close(process, main)
        check(len(archives) == 1, f"Make Zip wrote one archive ({archives})")
        if len(archives) == 1:
            linux_zip = os.path.join(root, "linux.zip")
            subprocess.run([linux_orbx, "pack", "--workdir", demo, "--install-dir", game, "--map-dir",
                            os.path.join(game, "main", "maps"), "--map-list", os.path.join(demo, "demo.dml"),
                            "--include-list", os.path.join(demo, "demo.dil"), "-o", linux_zip],
                           cwd=demo, env=dict(os.environ, SOURCE_DATE_EPOCH=epoch), capture_output=True)
            same = open(os.path.join(output, archives[0]), "rb").read() == open(linux_zip, "rb").read()
            check(same, "the window's archive is the bytes Linux orbx pack makes of the same files")

        # 3. The setup program, with the 64-bit stub, installs Orbanex and it starts.
        work = os.path.join(root, "setup")
        os.mkdir(work)
        shutil.copy(stub64, os.path.join(work, "ZipSFX.bin"))
        with open(os.path.join(work, "orbx.ini"), "w", newline="") as f:
            f.write("[SFX]\r\nCaption=Orbanex setup\r\nMessage=<none>\r\nCommandLine=<none>\r\n"
                    "OverwriteMode=Always\r\n")
        subprocess.run(["zip", "-qrX9", os.path.join(work, "setup.zip"), "Orbanex"], cwd=os.path.dirname(portable),
                       check=True)
        subprocess.run([wine_run, os.path.join(portable, "orbx.exe"), "sfx", "setup.zip"], cwd=work,
                       env=dict(os.environ, WINEPREFIX=wineprefix, XDG_DATA_HOME=os.path.join(root, "trash")),
                       capture_output=True)
        installed = os.path.join(root, "installed")
        done = subprocess.run([wine_run, os.path.join(work, "setup.exe"), "/auto", windows_path(installed)],
                              env=dict(os.environ, WINEPREFIX=wineprefix), capture_output=True, timeout=300)
        copy = os.path.join(installed, "Orbanex", "Orbanex.exe")
        check(done.returncode == 0 and os.path.exists(copy), "setup.exe /auto installs the portable folder")
        if os.path.exists(copy):
            process = start(copy, demo)
            main = main_window()
            check(main is not None, "the installed Orbanex.exe starts")
            if main:
                time.sleep(2)
                screenshot("6-installed-copy.png")
            close(process, main)
finally:
    if made_game:
        shutil.rmtree(game, ignore_errors=True)
    for helper in helpers:
        helper.terminate()

print(f"{len(failures)} failed" if failures else "all passed")
sys.exit(1 if failures else 0)
