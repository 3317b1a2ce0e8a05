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
   In that window a click on each grid header sorts by it, and SFX Options
   shows each icon choice and keeps it (orbx.ini's Icon), "Other" with a
   chosen .ico included;
3. the setup program made by orbx.exe from the portable folder installs it
   with /auto, and Orbanex.exe starts from the installed copy;
4. with SETUP (scripts/windows' setup with the 64-bit stub): /auto /run
   installs for the user; the Start-menu entry, the file types and the Apps
   entry are there (`reg query`); Orbanex started from the Start-menu entry
   works in %APPDATA%\Orbanex with the shipped stock lists; a second setup
   while it runs replaces nothing; the quiet uninstall removes what the
   setup made and keeps %APPDATA%\Orbanex.

Screenshots of each step go to OUTPUT_FOLDER.

usage: window_smoke.py PORTABLE_FOLDER LINUX_ORBX ORBX_DEMO WINE_RUN STUB64 OUTPUT_FOLDER [SETUP]
STUB64 is a 64-bit build of the installer stub: Wine here runs 64-bit
programs only, while the shipped setup carries the 32-bit one."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

portable, linux_orbx, orbx_demo, wine_run, stub64, shots = (os.path.abspath(a) for a in sys.argv[1:7])
setup_program = os.path.abspath(sys.argv[7]) if len(sys.argv) > 7 else None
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


def wait_for_window(title, seconds=90, min_width=0, other_than=None):
    """The newest visible window of that title at least min_width wide,
    other_than excepted."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = xdotool("search", "--onlyvisible", "--name", "^" + title + "$").split()
        wide = [w for w in found if w != other_than and (geometry(w)[0] or 0) >= min_width]
        if wide:
            return wide[-1]
        time.sleep(0.5)
    return None


def press(window, key):
    xdotool("windowactivate", "--sync", window)
    xdotool("key", "--clearmodifiers", key)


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
            press(offer, offer_key)
            time.sleep(1)
            continue
        box = wait_for_window("Orbanex v1.4", 1)
        if box and boxes is not None:
            time.sleep(1)
            # The main window may show before it has its size.
            if (geometry(box)[0] or 0) >= 600:
                return box
            boxes.append(box)
            screenshot(f"box-{len(boxes)}.png")
            press(box, "Return")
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


def wine_env():
    # Wine's menu builder would copy a Start-menu entry to this machine's menu.
    return dict(os.environ, SOURCE_DATE_EPOCH=epoch, WINEDEBUG="-all", WINEPREFIX=wineprefix,
                WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=")


def wine(*args, timeout=300):
    for attempt in (1, 2):
        done = subprocess.run([wine_run, *args], env=wine_env(), capture_output=True, timeout=timeout)
        # Wine's own race: a server ending on its own as the program starts
        # takes the program down before it runs a line; once more, then.
        if attempt == 1 and done.returncode != 0 and b"wine client error" in done.stderr:
            subprocess.run(["wineserver", "-w"], env=wine_env(), timeout=120)
            continue
        break
    return done.returncode, done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")


def reg_values(key):
    """The values of a registry key as {name: data}, or None when it is missing."""
    code, out = wine("reg", "query", key)
    if code != 0:
        time.sleep(2)  # once more: a query has been seen to fail while Wine's server was ending
        code, out = wine("reg", "query", key)
    if code != 0:
        return None
    values = {}
    for line in out.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2]
    return values


def click(window, x, y, button="1"):
    xdotool("mousemove", "--window", window, str(x), str(y))
    xdotool("click", button)


def start(program, cwd, *args):
    env = wine_env()
    return subprocess.Popen([wine_run, program, *args], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def close(process, window):
    if window:
        press(window, "alt+F4")
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def windows_path(path):
    return subprocess.run([wine_run, "winepath", "-w", path], capture_output=True,
                          text=True, env=dict(os.environ, WINEPREFIX=wineprefix)).stdout.strip()


def unix_path(path):
    return subprocess.run([wine_run, "winepath", "-u", path], capture_output=True,
                          text=True, env=dict(os.environ, WINEPREFIX=wineprefix)).stdout.strip()


def sort_every_column(main):
    """Clicks each header of the package grid and photographs the sorted window.
    The orders themselves are held to Linux's by ui_window_orders_test."""
    for column, x in enumerate(GRID_HEADER_XS):
        click(main, x, GRID_HEADER_Y)
        time.sleep(1.5)
        screenshot(f"3-sort-column-{column}.png", main)
    click(main, GRID_HEADER_XS[0], GRID_HEADER_Y)  # back to File Name
    time.sleep(1)


def ini_value(folder, key):
    path = os.path.join(folder, "orbx.ini")
    if not os.path.exists(path):
        return None
    for line in open(path, "rb").read().decode("utf-8", "replace").splitlines():
        if line.split("=", 1)[0].strip().lower() == key.lower():
            return line.split("=", 1)[1]
    return None


def answer_box(main, when, shot, boxes):
    """A box of the program's title in front of the dialog says something
    went wrong (an icon that cannot be shown, none chosen): it is noted,
    photographed and answered."""
    box = wait_for_window("Orbanex v1.4", 1)
    if box and box != main:
        boxes.append(when)
        screenshot(shot)
        press(box, "Return")
        time.sleep(1)


def sfx_options(main, workdir, choice, custom_icon=None):
    """Opens SFX Options, picks an icon choice, photographs it, ends with OK;
    returns the Icon= value orbx.ini then holds and the boxes seen."""
    press(main, "alt+o")
    time.sleep(1)
    xdotool("key", "--clearmodifiers", "x")
    dialog = wait_for_window("SFX Options", 30)
    boxes = []
    if not dialog:
        return None, ["no SFX Options window"]
    time.sleep(1.5)
    answer_box(main, "at opening", f"7-sfx-box-{choice}.png", boxes)
    x, y = SFX_ICON_RADIOS[choice]
    click(dialog, x, y)
    time.sleep(1.5)
    if choice == "other":
        click(dialog, *SFX_ICON_BROWSE)
        chooser = wait_for_window("Select An Icon", 30)
        if chooser:
            time.sleep(1.5)
            xdotool("type", "--delay", "30", custom_icon)
            xdotool("key", "--clearmodifiers", "Return")
            time.sleep(2)
        else:
            boxes.append("no icon chooser")
    screenshot(f"7-sfx-options-{choice}.png", dialog)
    answer_box(main, "after choosing", f"7-sfx-box-{choice}-chosen.png", boxes)
    click(dialog, *SFX_OK)
    time.sleep(2)
    answer_box(main, "at OK", f"7-sfx-box-{choice}-ok.png", boxes)
    if wait_for_window("SFX Options", 1):
        boxes.append("the dialog stayed open")
        press(dialog, "Escape")
        time.sleep(1)
    return ini_value(workdir, "Icon"), boxes


# Where the controls are, in the client area as the windows lay it out:
# the grid's header row under "PACKAGE CONTENTS", and the SFX Options
# dialog's icon choices, "..." and OK.
GRID_HEADER_Y = 60
GRID_HEADER_XS = (190, 286, 350, 570)
SFX_ICON_RADIOS = {"orbx": (411, 236), "sfx": (411, 252), "other": (411, 268)}
SFX_ICON_BROWSE = (474, 268)
SFX_OK = (521, 352)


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


UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orbanex"


def check_setup():
    _, local = wine("cmd", "/c", "echo", "%LOCALAPPDATA%")
    _, roaming = wine("cmd", "/c", "echo", "%APPDATA%")
    local, roaming = local.strip(), roaming.strip()
    programs = local + "\\Programs"
    workspace = unix_path(roaming + "\\Orbanex")
    installed = unix_path(programs + "\\Orbanex")
    shutil.rmtree(workspace, ignore_errors=True)
    shutil.rmtree(installed, ignore_errors=True)
    code, out = wine(setup_program, "/auto", programs, "/run")
    check(code == 0 and os.path.exists(os.path.join(installed, "Orbanex.exe")) and "Running " in out,
          f"the setup's /auto /run installs and registers Orbanex (exit {code}):\n{out[-600:]}")
    entry = reg_values(UNINSTALL_KEY) or {}
    wanted = ("DisplayName", "DisplayVersion", "Publisher", "DisplayIcon", "InstallLocation", "UninstallString",
              "QuietUninstallString")
    check(all(entry.get(name) for name in wanted) and entry.get("DisplayName") == "Orbanex",
          f"the Apps entry has {', '.join(wanted)}: {entry}")
    for extension, prog_id in ((".dml", "Orbanex.MapList"), (".dil", "Orbanex.IncludeList")):
        kind = reg_values("HKCU\\Software\\Classes\\" + extension) or {}
        command = reg_values(f"HKCU\\Software\\Classes\\{prog_id}\\shell\\open\\command") or {}
        icon = reg_values(f"HKCU\\Software\\Classes\\{prog_id}\\DefaultIcon") or {}
        check(kind.get("(Default)") == prog_id and "--workspace \"%1\"" in command.get("(Default)", "") and
              icon.get("(Default)", "").endswith("Orbanex.exe,-" + ("2" if extension == ".dml" else "3")),
              f"{extension} opens with the installed Orbanex, with its icon ({kind}, {command}, {icon})")
    link = os.path.join(unix_path(roaming), "Microsoft", "Windows", "Start Menu", "Programs", "Orbanex.lnk")
    # A file of the user's own beside the installed ones stays through it all.
    with open(os.path.join(installed, "my-notes.txt"), "w") as notes:
        notes.write("mine")
    check(os.path.exists(link), "the Start-menu entry Orbanex is there")

    # The Start-menu entry starts Orbanex in its per-user working folder.
    process = start("start", None, "/unix", link)
    setup = wait_for_window("Setup Directories")
    boxes = []
    main = None
    if setup:
        time.sleep(2)
        screenshot("8-installed-setup-directories.png")
        press(setup, "Return")
        main = main_window(boxes=boxes)
    check(main is not None and not boxes,
          f"the Start-menu entry opens Orbanex with no box about missing stock lists ({len(boxes)} boxes)")
    check(os.path.exists(os.path.join(workspace, "orbx.ini")) and
          all(os.path.exists(os.path.join(workspace, n)) for n in ("skys.txt", "sounds.txt", "textures.txt")),
          f"the installed Orbanex works in %APPDATA%\\Orbanex with the stock lists ({os.listdir(workspace) if os.path.isdir(workspace) else 'missing'})")
    if main:
        time.sleep(2)
        screenshot("8-installed-main-window.png")
        # A second setup while Orbanex runs replaces nothing.
        before = open(os.path.join(installed, "Orbanex.exe"), "rb").read()
        code, out = wine(setup_program, "/auto", programs, "/run")
        check(code == 1 and "is in use by another program" in out and "nothing was extracted" in out,
              f"a second setup while Orbanex runs names the file in use and replaces nothing (exit {code}):\n"
              f"{out[-400:]}")
        # With windows, the setup names the file in use and offers Retry and Cancel.
        windowed = start(setup_program, None)
        caption = "Orbanex 1.4 setup"
        dialog = wait_for_window(caption, 60)
        box = None
        if dialog:
            time.sleep(2)
            screenshot("9-second-setup.png")
            press(dialog, "Return")
            time.sleep(3)
            box = wait_for_window(caption, 1, other_than=dialog)
            screenshot("9-second-setup-in-use.png")
            if box:
                press(box, "Escape")  # Cancel
                time.sleep(1)
            press(dialog, "Escape")
        close(windowed, None)
        check(box is not None, "the windowed second setup asks, with Retry and Cancel, about the file in use")
        check(open(os.path.join(installed, "Orbanex.exe"), "rb").read() == before, "Orbanex.exe stayed as it was")
    close(process, main)
    # Once Orbanex has ended, the setup with windows updates in place and
    # starts Orbanex as the Start-menu entry does, in %APPDATA%\Orbanex.
    os.remove(os.path.join(workspace, "skys.txt"))
    windowed = start(setup_program, None)
    dialog = wait_for_window("Orbanex 1.4 setup", 60)
    main = None
    boxes = []
    if dialog:
        time.sleep(2)
        press(dialog, "Return")  # Extract
        done = wait_for_window("Orbanex 1.4 setup", 60, other_than=dialog)
        time.sleep(1)
        screenshot("10-setup-done.png")
        if done:
            press(done, "Return")
        main = main_window(boxes=boxes)
    check(main is not None and not boxes and os.path.exists(os.path.join(workspace, "skys.txt")),
          f"the setup with windows updates in place and starts Orbanex in %APPDATA%\\Orbanex, which gets its "
          f"stock lists back ({len(boxes)} boxes)")
    if main:
        time.sleep(2)
        screenshot("10-started-by-the-setup.png")
    close(windowed, main)
    time.sleep(3)  # Orbanex, a process of its own, ends after its window

    # The quiet uninstall, as the Apps entry gives it.
    quiet = (reg_values(UNINSTALL_KEY) or {}).get("QuietUninstallString", "")
    program, _, arguments = quiet.partition('" ')
    code, out = wine(program.strip('"'), *arguments.split())
    left = os.listdir(installed) if os.path.isdir(installed) else []
    check(code == 0 and left == ["my-notes.txt"] and reg_values(UNINSTALL_KEY) is None and not os.path.exists(link) and
          reg_values("HKCU\\Software\\Classes\\.dml") is None and
          reg_values("HKCU\\Software\\Classes\\Orbanex.MapList") is None,
          f"the quiet uninstall removes the installed files, the entry, the file types and the Apps entry and "
          f"keeps the user's own file (exit {code}, "
          f"left {left}):\n{out}")
    check(os.path.exists(os.path.join(workspace, "orbx.ini")), "the uninstall keeps %APPDATA%\\Orbanex")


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
            press(setup, "Return")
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
            print("main window geometry: " + xdotool("getwindowgeometry", main).replace("\n", "; "), flush=True)
            sort_every_column(main)
            custom_icon = windows_path(os.path.join(portable, "sfx.ico"))
            for choice, expected in (("sfx", "sfx"), ("other", custom_icon), ("orbx", "orbx")):
                icon, boxes = sfx_options(main, demo, choice, custom_icon)
                check(icon == expected and not boxes,
                      f"SFX Options shows and keeps the icon choice {choice} (Icon={icon!r}, problems: {boxes})")
            press(main, "alt+f")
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
        # 4. The setup as users get it, with the 64-bit stub.
        if setup_program:
            check_setup()
finally:
    if made_game:
        shutil.rmtree(game, ignore_errors=True)
    for helper in helpers:
        helper.terminate()

print(f"{len(failures)} failed" if failures else "all passed")
sys.exit(1 if failures else 0)
