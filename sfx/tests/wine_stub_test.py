#!/usr/bin/env python3
"""End-to-end tests of the 64-bit stub under Wine, unattended (/auto).

Each case builds self-extracting programs the way the packer does (stub,
header, archive with every offset moved by their length) around archives
written by independent tools (Python's zipfile, Info-ZIP's zip), runs them,
and checks what lands on disk and what the report says.

Usage: wine_stub_test.py --stub ZipSFX64.exe --prefix DIR --work DIR CASE
CASE: prefix | roundtrip | window (needs --window) | hostile | damaged | overwrite | switches |
      texts (needs xvfb-run) | converter, agree (need --orbx)
Exits 77 (skipped) with a reason when Wine is not installed.
"""

import argparse
import io
import os
import random
import shutil
import struct
import subprocess
import tempfile
import time
import sys
import warnings
import zipfile
from pathlib import Path

SKIP = 77


# --- building programs ------------------------------------------------------

def sfx_header(caption=b"", default_dir=b"", command=b"", message=b"", flags=0):
    texts = (caption, default_dir, command, message)
    length = (12 + sum(len(t) for t in texts) + 3) & ~3
    out = b"MPV" + bytes([flags, 0, 1]) + struct.pack("<H", length)
    for text in texts:
        out += bytes([len(text)]) + text
    return out.ljust(length, b"\0")


def shift_offsets(archive, shift):
    """Moves every offset the archive stores by shift, as the packer does."""
    data = bytearray(archive)
    end = data.rindex(b"PK\x05\x06")
    count, _, directory = struct.unpack_from("<HII", data, end + 10)
    at = directory
    for _ in range(count):
        assert data[at:at + 4] == b"PK\x01\x02"
        local, = struct.unpack_from("<I", data, at + 42)
        struct.pack_into("<I", data, at + 42, local + shift)
        name, extra, comment = struct.unpack_from("<HHH", data, at + 28)
        at += 46 + name + extra + comment
    struct.pack_into("<I", data, end + 16, directory + shift)
    return bytes(data)


def make_program(stub, header, archive, shift=True):
    front = stub + header
    return front + (shift_offsets(archive, len(front)) if shift else archive)


class Unseekable(io.RawIOBase):
    """A write-only stream, so zipfile writes data descriptors."""

    def __init__(self):
        self.buffer = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.buffer += b
        return len(b)


def python_zip(files, streamed=False):
    """files: {name: bytes}; stored for every third entry, deflated otherwise."""
    target = Unseekable() if streamed else io.BytesIO()
    with zipfile.ZipFile(target, "w") as z:
        for i, (name, data) in enumerate(files.items()):
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 17, 12, 30, 0))
            info.compress_type = zipfile.ZIP_STORED if i % 3 == 2 else zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return bytes(target.buffer) if streamed else target.getvalue()


def sample_files():
    rng = random.Random(4)
    return {
        "main/maps/dm1.bsp": bytes(rng.getrandbits(8) for _ in range(150_000)),
        "main/textures/city/wall1.tga": b"\0\0\2" + bytes(range(256)) * 400,
        "main/sound/amb/wind.wav": b"RIFF" + bytes(rng.getrandbits(3) for _ in range(40_000)),
        "main/docs/read me.txt": b"A map for Dravik.\r\n" * 30,
        "main/sound/caf\u00e9.wav": b"RIFF caf\xc3\xa9",
        "empty.txt": b"",
        "File_Id.diz": b"Dravik map dm1\r\n",
    }


# --- running Wine -----------------------------------------------------------

class Wine:
    def __init__(self, prefix):
        self.prefix = Path(prefix)
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        # The unattended mode must need no display.
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)

    def ensure_prefix(self):
        # Wine saves a new prefix's registry only when its server ends, so a
        # prefix counts as made once the server has ended after wineboot.
        ready = self.prefix / ".orbx-ready"
        if ready.exists():
            return
        self.prefix.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["wine", "wineboot", "--init"], env=self.env, check=True, timeout=280,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ready.touch()

    def run(self, program, *args, display=False):
        # With a display the program shows its windows on a virtual screen.
        front = ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24"] if display else []
        if display:
            # A server still running from an earlier case without a display
            # would give this program that case's session, where no window
            # can open; it gets a server of its own instead.
            for command in (["wineserver", "-k"], ["wineserver", "-w"]):
                subprocess.run(command, env=self.env, timeout=120,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for attempt in (1, 2):
            # Wine's messages go to a file: Wine's helper processes keep a
            # pipe open until its server ends, seconds after the program.
            with tempfile.TemporaryFile() as messages:
                result = subprocess.run([*front, "wine", str(program), *args], env=self.env, timeout=60,
                                        stdout=subprocess.PIPE, stderr=messages)
                messages.seek(0)
                said = messages.read().decode("utf-8", "replace")
            # Wine's own race: a server that was ending on its own as the
            # program started takes the program down before it runs a line.
            # Once that server is gone, the program gets a server of its own.
            if attempt == 1 and result.returncode != 0 and "wine client error" in said:
                print(f"$ {Path(program).name}: {said.strip()}; once more")
                subprocess.run(["wineserver", "-w"], env=self.env, timeout=120,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                continue
            break
        report = result.stdout.decode("utf-8").replace("\r\n", "\n")
        print(f"$ {Path(program).name} {' '.join(args)}  -> exit {result.returncode}\n{report}")
        if result.returncode != 0 and not report:
            print("wine's own output:\n" + said)
        return result.returncode, report


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def files_below(folder):
    folder = Path(folder)
    return {p.relative_to(folder).as_posix(): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


class Failures:
    def __init__(self):
        self.messages = []

    def check(self, condition, message):
        if not condition:
            self.messages.append(message)

    def finish(self, name):
        if self.messages:
            print(f"{name}: FAILED")
            for m in self.messages:
                print("  " + m)
            return 1
        print(f"{name}: passed")
        return 0


# --- cases ------------------------------------------------------------------

def case_prefix(wine, stub, work, args):
    wine.ensure_prefix()
    print(f"Wine prefix ready at {wine.prefix}")
    return 0


def case_roundtrip(wine, stub, work, args):
    """Every file comes out byte for byte, whichever tool wrote the archive."""
    f = Failures()
    files = sample_files()
    source = work / "source"
    for name, data in files.items():
        (source / name).parent.mkdir(parents=True, exist_ok=True)
        (source / name).write_bytes(data)
    info_zip = work / "info-zip.zip"
    subprocess.run(["zip", "-q", "-r", "-X", str(info_zip), "."], cwd=source, check=True)

    header = sfx_header(b"Install Dravik Map", b"", b"notepad.exe|><main\\docs\\read me.txt",
                        b"\x02Install the map now?", 0)
    variants = {
        "python-zipfile": make_program(stub, header, python_zip(files)),
        "python-streamed-unshifted": make_program(stub, header, python_zip(files, streamed=True), shift=False),
        "info-zip": make_program(stub, header, info_zip.read_bytes()),
    }
    for variant, program in variants.items():
        exe = work / f"{variant}.exe"
        exe.write_bytes(program)
        out = work / f"{variant}-out"
        code, report = wine.run(exe, "/auto", windows_path(out))
        f.check(code == 0, f"{variant}: exit code {code}, report:\n{report}")
        got = files_below(out)
        f.check(set(got) == set(files), f"{variant}: extracted {sorted(got)}")
        for name, data in files.items():
            f.check(got.get(name) == data, f"{variant}: {name} differs")
            f.check(f"extracted {name}" in report, f"{variant}: report lacks {name}:\n{report}")
        f.check(f"Done: {len(files)} extracted, 0 skipped, 0 refused, 0 failed" in report,
                f"{variant}: summary missing:\n{report}")
    return f.finish("roundtrip")


def case_window(wine, stub, work, args):
    """The stub reads its file through a window of --window bytes: a program
    many windows long, with entries and the directory across their edges,
    comes out byte for byte."""
    f = Failures()
    rng = random.Random(11)
    files = {
        "main/maps/big.bsp": bytes(rng.getrandbits(8) for _ in range(5 * args.window + 333)),
        "main/sound/long.wav": bytes(rng.getrandbits(2) for _ in range(3 * args.window + 77)),
    }
    # Enough names that the central directory alone is longer than a window.
    for i in range(args.window // 40):
        files[f"main/textures/set{i // 100}/t{i}.tga"] = bytes([i % 251]) * (i % 7)
    program = make_program(stub, sfx_header(flags=8), python_zip(files))
    f.check(len(program) > 8 * args.window, f"the program is only {len(program)} bytes")
    exe = work / "window.exe"
    exe.write_bytes(program)
    out = work / "out"
    code, report = wine.run(exe, "/auto", windows_path(out))
    f.check(code == 0, f"exit code {code}")
    got = files_below(out)
    f.check(set(got) == set(files), f"extracted {len(got)} of {len(files)} files")
    for name, data in files.items():
        if got.get(name) != data:
            f.check(False, f"{name} differs")
            break
    return f.finish("window")


def case_hostile(wine, stub, work, args):
    """Names that reach outside the folder are refused and nothing lands outside."""
    f = Failures()
    hostile = ["../escape1.txt", "sub/../../escape2.txt", "sub\\..\\..\\escape3.txt", "..\\escape4.txt",
               "/abs-orbx-sfx-test.txt", "C:\\drive-orbx-sfx-test.txt", "C:drive2-orbx-sfx-test.txt",
               "ads.txt:stream", "CON", "aux.txt", "x\r\nextracted forged.txt\x1b[2K"]
    good = ["good.txt", "sub/fine.txt"]
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w") as z:
        for name in hostile + good:
            z.writestr(zipfile.ZipInfo(name), b"payload of " + name.encode())
    root = work / "root"
    out = root / "deep" / "out"
    exe = root / "hostile.exe"
    root.mkdir(parents=True)
    exe.write_bytes(make_program(stub, sfx_header(flags=8), archive.getvalue()))

    code, report = wine.run(exe, "/auto", windows_path(out))
    f.check(code == 1, f"exit code {code}, expected 1 for refused entries")
    for name in hostile:
        shown = name.replace("\r", "\\x0D").replace("\n", "\\x0A").replace("\x1b", "\\x1B")
        f.check(f"refused   {shown}:" in report, f"{name!r} not reported as refused:\n{report}")
    # A name cannot start a report line of its own.
    f.check(all(line.startswith(("Extracting ", "extracted ", "refused   ", "Done: ")) for line in report.splitlines()),
            f"a line that the stub did not write:\n{report}")
    f.check("\x1b" not in report, "an escape character reached the report")
    f.check(f"Done: 2 extracted, 0 skipped, {len(hostile)} refused, 0 failed" in report, f"summary:\n{report}")
    written = set(files_below(root))
    f.check(written == {"hostile.exe", "deep/out/good.txt", "deep/out/sub/fine.txt"},
            f"files written: {sorted(written)}")
    for stray in (wine.prefix / "drive_c" / "drive-orbx-sfx-test.txt",
                  wine.prefix / "drive_c" / "drive2-orbx-sfx-test.txt",
                  Path("/abs-orbx-sfx-test.txt")):
        f.check(not stray.exists(), f"{stray} was written")
    return f.finish("hostile")


def case_damaged(wine, stub, work, args):
    """A CRC error fails its file, leaves no part of it, and sets the exit code;
    a program whose archive is cut short says so."""
    f = Failures()
    rng = random.Random(9)
    big = bytes(rng.getrandbits(2) for _ in range(300_000))
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w") as z:
        z.writestr(zipfile.ZipInfo("ok.txt"), b"fine")
        stored = zipfile.ZipInfo("bad-stored.bin")
        z.writestr(stored, b"x" * 5000)
        deflated = zipfile.ZipInfo("bad-deflated.bin")
        deflated.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(deflated, big)
    data = bytearray(archive.getvalue())
    with zipfile.ZipFile(io.BytesIO(bytes(data))) as z:
        for name in ("bad-stored.bin", "bad-deflated.bin"):
            info = z.getinfo(name)
            start = info.header_offset + 30 + len(name)
            # late in the data, so much of the file is written before the check fails
            data[start + info.compress_size - 20] ^= 0x01

    exe = work / "crc.exe"
    exe.write_bytes(make_program(stub, sfx_header(), bytes(data)))
    out = work / "crc-out"
    code, report = wine.run(exe, "/auto", windows_path(out))
    f.check(code == 1, f"CRC error: exit code {code}, expected 1")
    f.check("failed    bad-stored.bin: CRC-32 mismatch" in report, f"stored CRC error not reported:\n{report}")
    f.check("failed    bad-deflated.bin:" in report, f"deflated damage not reported:\n{report}")
    f.check(set(files_below(out)) == {"ok.txt"}, f"left behind: {sorted(files_below(out))}")

    # Valid archives of a kind the stub does not extract say so, not "damaged";
    # an end record that disagrees with the directory is damage.
    good = python_zip({"a.txt": b"a", "b.txt": b"b", "c.txt": b"c"})
    end = good.rindex(b"PK\x05\x06")
    split = bytearray(good)
    struct.pack_into("<H", split, end + 4, 1)
    fewer = bytearray(good)
    struct.pack_into("<HH", fewer, end + 8, 2, 2)
    for label, archive, says, not_says in (("split", split, "cannot be extracted", "damaged"),
                                           ("fewer entries counted", fewer, "damaged", "cannot be extracted")):
        exe = work / f"{label}.exe"
        exe.write_bytes(make_program(stub, sfx_header(), bytes(archive)))
        code, report = wine.run(exe, "/auto", windows_path(work / f"{label}-out"))
        f.check(code == 2, f"{label}: exit code {code}, expected 2")
        f.check(says in report and not_says not in report, f"{label}: report:\n{report}")
        f.check(not (work / f"{label}-out").exists(), f"{label}: the folder was created")

    cut = work / "cut.exe"
    cut.write_bytes(make_program(stub, sfx_header(), bytes(data))[:-30])
    code, report = wine.run(cut, "/auto", windows_path(work / "cut-out"))
    f.check(code == 2, f"cut archive: exit code {code}, expected 2")
    f.check("damaged" in report, f"cut archive: report:\n{report}")
    f.check(not (work / "cut-out").exists(), "cut archive: the folder was created")
    return f.finish("damaged")


def case_overwrite(wine, stub, work, args):
    """The header's mode applies unless /overwrite says otherwise; "ask" keeps files."""
    f = Failures()
    archive = python_zip({"a.txt": b"new", "b.txt": b"bee"})
    rows = [  # flags, switch, a.txt afterwards, report word for a.txt
        (0, None, b"old", "skipped   a.txt"),
        (0, "/overwrite:yes", b"new", "extracted a.txt"),
        (8, None, b"new", "extracted a.txt"),
        (8, "/overwrite:no", b"old", "skipped   a.txt"),
        (16, None, b"old", "skipped   a.txt"),
    ]
    for i, (flags, switch, expected, word) in enumerate(rows):
        label = f"flags {flags}, {switch or 'no switch'}"
        out = work / f"out{i}"
        out.mkdir(parents=True)
        (out / "a.txt").write_bytes(b"old")
        exe = work / f"overwrite{i}.exe"
        exe.write_bytes(make_program(stub, sfx_header(flags=flags), archive))
        code, report = wine.run(exe, "/auto", windows_path(out), *([switch] if switch else []))
        f.check(code == 0, f"{label}: exit code {code}")
        f.check((out / "a.txt").read_bytes() == expected, f"{label}: a.txt is {(out / 'a.txt').read_bytes()!r}")
        f.check((out / "b.txt").read_bytes() == b"bee", f"{label}: b.txt")
        f.check(word in report, f"{label}: report:\n{report}")
        f.check(set(files_below(out)) == {"a.txt", "b.txt"}, f"{label}: left behind {sorted(files_below(out))}")
    return f.finish("overwrite")


def case_switches(wine, stub, work, args):
    """Usage text, bad switches and a stub with nothing behind it."""
    f = Failures()
    exe = work / "pkg.exe"
    exe.write_bytes(make_program(stub, sfx_header(), python_zip({"a.txt": b"a"})))
    blocker = work / "a-file"
    blocker.write_bytes(b"in the way")
    bare = work / "bare.exe"
    bare.write_bytes(stub)
    # /run: the command line after a clean extraction, waited for, its exit
    # code the stub's, and told that it runs unattended.
    failing = work / "failing.exe"
    failing.write_bytes(make_program(stub, sfx_header(command=b"cmd.exe|/c exit 3"), python_zip({"a.txt": b"a"})))
    told = work / "told.exe"
    told.write_bytes(make_program(
        stub, sfx_header(command=b'cmd.exe|/c if "%ORBX_SFX_UNATTENDED%"=="1" (exit 0) else (exit 5)'),
        python_zip({"a.txt": b"a"})))
    rows = [  # program, arguments, exit code, text in the output
        (exe, ["/?"], 0, "/auto <folder> [/overwrite:yes|no]"),
        (exe, ["/bogus"], 3, "Unknown switch: /bogus"),
        (exe, ["/auto"], 3, "/auto needs the folder"),
        (exe, ["/auto", "/overwrite:no"], 3, "/auto needs the folder"),
        (exe, ["/overwrite:yes"], 3, "/overwrite works only with /auto"),
        (exe, ["/auto", windows_path(blocker)], 3, "error: Cannot create the folder"),
        (bare, ["/auto", windows_path(work / "bare-out")], 2, "no self-extracting header"),
        (exe, ["/AUTO", windows_path(work / "upper-out"), "/OVERWRITE:NO"], 0, "Done: 1 extracted"),
        (exe, ["/run"], 3, "/run works only with /auto"),
        (failing, ["/auto", windows_path(work / "failing-out")], 0, "Done: 1 extracted"),
        (failing, ["/auto", windows_path(work / "failing-run"), "/run"], 1, "ended with exit code 3"),
        (told, ["/auto", windows_path(work / "told-run"), "/run"], 0, "Running cmd.exe /c if"),
    ]
    for program, args, expected_code, text in rows:
        code, report = wine.run(program, *args)
        f.check(code == expected_code, f"{program.name} {' '.join(args)}: exit code {code}, expected {expected_code}")
        f.check(text in report, f"{program.name} {' '.join(args)}: output lacks {text!r}:\n{report}")
    return f.finish("switches")


def case_inuse(wine, stub, work, args):
    """A file to be replaced that a running program holds: nothing is written."""
    f = Failures()
    out = work / "out"
    out.mkdir(parents=True)
    # The holder is a stub itself, running from the folder while its command waits.
    holder = out / "holder.exe"
    holder.write_bytes(make_program(stub, sfx_header(command=b"cmd.exe|/c ping -n 8 127.0.0.1 >nul"),
                                    python_zip({"h.txt": b"h"})))
    env = dict(wine.env)
    running = subprocess.Popen(["wine", str(holder), "/auto", windows_path(work / "held"), "/run"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(4)
        (out / "a.txt").write_bytes(b"old")
        exe = work / "update.exe"
        exe.write_bytes(make_program(stub, sfx_header(), python_zip({"a.txt": b"new", "holder.exe": b"new"})))
        code, report = wine.run(exe, "/auto", windows_path(out), "/overwrite:yes")
        f.check(code == 1, f"exit code {code}")
        f.check("holder.exe is in use by another program" in report and "nothing was extracted" in report,
                f"report:\n{report}")
        f.check((out / "a.txt").read_bytes() == b"old", "a.txt was replaced although nothing should be")
        f.check(set(files_below(out)) == {"a.txt", "holder.exe"}, f"left behind {sorted(files_below(out))}")
    finally:
        running.wait(timeout=60)
    # Once the holder has ended, the same update goes through.
    code, report = wine.run(exe, "/auto", windows_path(out), "/overwrite:yes")
    f.check(code == 0 and (out / "holder.exe").read_bytes() == b"new", f"after the holder ended: exit {code}")
    return f.finish("inuse")


def case_texts(wine, stub, work, args):
    """A header text is read as UTF-8 when it is valid UTF-8, else in the
    ANSI code page. The default folder shows it: with "start at once" and
    "no success message" the windowed stub extracts into it unasked."""
    if shutil.which("xvfb-run") is None:
        print("SKIPPED: xvfb-run is not installed; the windowed stub needs a display")
        return SKIP
    f = Failures()
    archive = python_zip({"a.txt": b"a"})
    flags = 8 | 32 | 64 | 128  # always overwrite, no size check, start at once, no success message
    for label, encoding in (("utf8", "utf-8"), ("ansi", "cp1252")):
        target = work / label / "Carte d'\u00e9t\u00e9"
        header = sfx_header(caption="Carte d'\u00e9t\u00e9".encode(encoding),
                            default_dir=windows_path(target).encode(encoding), flags=flags)
        exe = work / f"{label}.exe"
        exe.write_bytes(make_program(stub, header, archive))
        code, _ = wine.run(exe, display=True)
        f.check(code == 0, f"{label}: exit code {code}")
        f.check((target / "a.txt").exists(), f"{label}: extracted into {sorted(files_below(work / label))}")
    return f.finish("texts")


def case_converter(wine, stub, work, args):
    """The packer's own conversion (orbx sfx) with this stub gives a program
    that extracts its archive with the settings' overwrite mode."""
    f = Failures()
    files = sample_files()
    workdir = work / "workdir"
    workdir.mkdir()
    (workdir / "orbx.ini").write_text("[SFX]\r\nCaption=Install Dravik Map\r\nMessage=<none>\r\n"
                                      "CommandLine=<none>\r\nOverwriteMode=Always\r\nIcon=sfx\r\n")
    stub_folder = work / "stub"
    stub_folder.mkdir()
    (stub_folder / "ZipSFX.bin").write_bytes(stub)
    archive = work / "dm1.zip"
    archive.write_bytes(python_zip(files))
    env = dict(os.environ, XDG_DATA_HOME=str(work / "xdg"))
    result = subprocess.run([args.orbx, "sfx", str(archive), "--workdir", str(workdir)], cwd=stub_folder, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    print(f"$ orbx sfx dm1.zip -> exit {result.returncode}\n{result.stdout.decode()}{result.stderr.decode()}")
    exe = work / "dm1.exe"
    f.check(result.returncode == 0 and exe.exists(), "orbx sfx did not make dm1.exe")
    if exe.exists():
        f.check(exe.read_bytes()[len(stub):len(stub) + 4] == b"MPV\x08", "no header with overwrite Always behind the stub")
        out = work / "out"
        out.mkdir()
        (out / "empty.txt").write_bytes(b"replaced by the package")
        code, report = wine.run(exe, "/auto", windows_path(out))
        f.check(code == 0, f"exit code {code}")
        f.check(files_below(out) == files, "extracted files differ from the archive's")
        f.check("extracted empty.txt" in report, f"existing file not replaced:\n{report}")
    return f.finish("converter")


def crafted_zip(entries, front=b""):
    """entries: (name, data, method) in order, duplicates and all, written by
    Python's zipfile behind front (offsets not moved: a plain concatenation).
    A deflated entry with data None has no compressed bytes at all."""
    target = io.BytesIO()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # zipfile warns of a duplicate name, and writes it
        with zipfile.ZipFile(target, "w") as z:
            for name, data, method, *extra in entries:
                info = zipfile.ZipInfo(name, date_time=(2024, 5, 17, 12, 30, 0))
                info.compress_type = zipfile.ZIP_STORED if data is None else method
                if extra:
                    info.extra = extra[0]
                z.writestr(info, data or b"")
    archive = bytearray(target.getvalue())
    # Mark the entries written without data as deflated: no bytes, size 0.
    with zipfile.ZipFile(io.BytesIO(bytes(archive))) as z:
        records = z.infolist()
    directory = archive.index(b"PK\x01\x02")
    for (name, data, method, *_), info in zip(entries, records):
        if data is None:
            struct.pack_into("<H", archive, info.header_offset + 8, zipfile.ZIP_DEFLATED)
            at = directory
            while struct.unpack_from("<I", archive, at + 42)[0] != info.header_offset:
                name_length, extra, comment = struct.unpack_from("<HHH", archive, at + 28)
                at += 46 + name_length + extra + comment
            struct.pack_into("<H", archive, at + 10, zipfile.ZIP_DEFLATED)
    return front + bytes(archive)


def records(archive):
    """{name: (local header offset, central record offset)} of an archive
    whose offsets count from its own start."""
    data = bytes(archive)
    end = data.rindex(b"PK\x05\x06")
    count, _, directory = struct.unpack_from("<HII", data, end + 10)
    found, at = {}, directory
    for _ in range(count):
        name_length, extra, comment = struct.unpack_from("<HHH", data, at + 28)
        local, = struct.unpack_from("<I", data, at + 42)
        found[data[at + 46:at + 46 + name_length]] = (local, at)
        at += 46 + name_length + extra + comment
    return found


def set_both(field_local, field_central, fmt, value, name):
    """A mangle that writes value into one field of name's local header and
    directory record alike."""
    def mangle(archive):
        local, central = records(archive)[name]
        struct.pack_into(fmt, archive, local + field_local, value)
        struct.pack_into(fmt, archive, central + field_central, value)
    return mangle


def flip_data(name):
    def mangle(archive):
        local, _ = records(archive)[name]
        name_length, extra = struct.unpack_from("<HH", archive, local + 26)
        archive[local + 30 + name_length + extra] ^= 0x01
    return mangle


def rename_local(name, other):
    def mangle(archive):
        local, _ = records(archive)[name]
        archive[local + 30:local + 30 + len(other)] = other
    return mangle


def damage_extra(name):
    """The directory record's extra field claims more bytes than it has."""
    def mangle(archive):
        _, central = records(archive)[name]
        name_length, = struct.unpack_from("<H", archive, central + 28)
        struct.pack_into("<H", archive, central + 46 + name_length + 2, 0x40)
    return mangle


def data_after_end(name):
    """name's local header and data copied behind the end record, and its
    directory record pointed there."""
    def mangle(archive):
        local, central = records(archive)[name]
        following = sorted(l for l, _ in records(archive).values() if l > local)
        end_of_entry = following[0] if following else bytes(archive).index(b"PK\x01\x02")
        copy = bytes(archive[local:end_of_entry])
        struct.pack_into("<I", archive, central + 42, len(archive))
        archive += copy
    return mangle


def cp437_names(mapping):
    """Names written as ASCII stand-ins, then given code page 437 bytes (no
    UTF-8 flag), as old Windows tools wrote them."""
    def mangle(archive):
        for stand_in, cp437 in mapping.items():
            at = bytes(archive).find(stand_in)
            while at != -1:
                archive[at:at + len(stand_in)] = cp437
                at = bytes(archive).find(stand_in, at + 1)
    return mangle


def report_problems(report, words):
    """{(entry, why)} of the report lines that start with one of words."""
    problems = set()
    for line in report.splitlines():
        for word in words:
            if line.startswith(word):
                name, _, why = line[len(word):].strip().partition(": ")
                problems.add((name, why))
    return problems


def case_agree(wine, stub, work, args):
    """The stub, orbx verify and orbx sfx agree on one archive: what the stub
    refuses or fails verify reports with the same words, and orbx sfx
    converts exactly the archives the stub extracts whole. Names that Windows
    takes for one file, or for a file and a folder, are refused after the
    first; the first keeps its data."""
    f = Failures()
    D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
    same = "it names the same file as the earlier"
    (work / "ZipSFX.bin").write_bytes(stub)  # found first, in the current folder
    deep = "main/" + "/".join(["folder-of-forty-characters-" + str(i).rjust(13, "0") for i in range(7)]) + "/x.txt"
    two = [("a.txt", b"alpha" * 100, S), ("b.txt", b"bravo", D)]
    rows = [  # label, entries, data in front, {file on disk: contents}, {(refused entry, why)}[, mangle]
        ("exact duplicate", [("x.txt", b"one", D), ("x.txt", b"two", D)], b"",
         {"x.txt": b"one"}, {("x.txt", f'{same} "x.txt"')}),
        ("./ in front", [("./x.txt", b"one", D), ("x.txt", b"two", S)], b"",
         {"x.txt": b"one"}, {("x.txt", f'{same} "./x.txt"')}),
        ("backslash", [("d\\x.txt", b"one", D), ("d/x.txt", b"two", D)], b"",
         {"d/x.txt": b"one"}, {("d/x.txt", f'{same} "d\\x.txt"')}),
        ("letter case", [("Readme.txt", b"one", D), ("readme.txt", b"two", D), ("README.TXT", b"3", S)], b"",
         {"Readme.txt": b"one"}, {("readme.txt", f'{same} "Readme.txt"'), ("README.TXT", f'{same} "Readme.txt"')}),
        ("letter case beyond ASCII", [("Caf\u00e9.txt", b"one", D), ("CAF\u00c9.TXT", b"two", D)], b"",
         {"Caf\u00e9.txt": b"one"}, {("CAF\u00c9.TXT", f'{same} "Caf\u00e9.txt"')}),
        ("file, then folder", [("a/b", b"file", D), ("a/b/", b"", S), ("a/b/c.txt", b"c", D)], b"",
         {"a/b": b"file"}, {("a/b/", 'a folder on its path is the earlier file "a/b"'),
                            ("a/b/c.txt", 'a folder on its path is the earlier file "a/b"')}),
        ("folder, then file", [("a/b/c.txt", b"c", D), ("A/B", b"file", D)], b"",
         {"a/b/c.txt": b"c"}, {("A/B", 'it names the folder made for the earlier "a/b/c.txt"')}),
        ("bsdtar's ./ and an empty file deflated to no bytes",
         [("./", b"", S), ("./empty.txt", None, D), ("./main/", b"", S), ("./main/a.txt", b"alpha" * 50, D)], b"",
         {"empty.txt": b"", "main/a.txt": b"alpha" * 50}, set()),
        ("data in front, offsets never moved", [("main/a.txt", b"alpha" * 50, D), ("b.txt", b"bravo", S)],
         b"MZ another tool's program" + bytes(3000), {"main/a.txt": b"alpha" * 50, "b.txt": b"bravo"}, set()),
        # What the stub would not extract in full: refused by the converter,
        # reported by verify, failed by the stub, each in the same words.
        ("damaged data", two, b"", {"b.txt": b"bravo"},
         {("a.txt", "CRC-32 mismatch (the data is damaged)")}, flip_data(b"a.txt")),
        ("encrypted entry", two, b"", {"b.txt": b"bravo"},
         {("a.txt", "the entry is encrypted")}, set_both(6, 8, "<H", 1, b"a.txt")),
        *[(f"method {method}", two, b"", {"b.txt": b"bravo"},
           {("a.txt", f"compression method {method} is not supported")}, set_both(8, 10, "<H", method, b"a.txt"))
          for method in (12, 14, 93, 95)],  # bzip2, LZMA, Zstandard, XZ
        ("directory points at data after the end record", two, b"", {"b.txt": b"bravo"},
         {("a.txt", "its data does not lie before the central directory")}, data_after_end(b"a.txt")),
        ("a folder's name holding data", [("dir\\", b"data", S), ("b.txt", b"bravo", D)], b"", {"b.txt": b"bravo"},
         {("dir\\", "the name is a folder's, yet the entry holds data")}),
        ("local header names another file", two, b"", {"b.txt": b"bravo"},
         {("a.txt", "its local header names another file")}, rename_local(b"a.txt", b"x.txt")),
        ("damaged extra field", [("a.txt", b"alpha", S, b"\x99\x99\x04\x00abcd"), ("b.txt", b"bravo", D)], b"",
         {"b.txt": b"bravo"}, {("a.txt", "its extra field is damaged")}, damage_extra(b"a.txt")),
        (".. that stays inside", [("a/b/../c.txt", b"c", D), ("b.txt", b"bravo", D)], b"", {"b.txt": b"bravo"},
         {("a/b/../c.txt", 'the name climbs out of the folder with ".."')}),
        ("a name longer than Windows takes", [("n" * 256 + ".txt", b"n", D), ("b.txt", b"bravo", D)], b"",
         {"b.txt": b"bravo"}, {("n" * 256 + ".txt", "a name in the path is longer than 255 characters")}),
        ("a folder path past 260 characters", [(deep, b"deep", D)], b"", {deep: b"deep"}, set()),
        ("code page 437 names shown as the stub shows them", [("cafX.txt", b"one", D), ("CAFY.TXT", b"two", D)], b"",
         {"caf\u00e9.txt": b"one"}, {("CAF\u00c9.TXT", f'{same} "caf\u00e9.txt"')},
         cp437_names({b"cafX": b"caf\x82", b"CAFY": b"CAF\x90"})),
    ]
    for i, (label, entries, front, on_disk, refused, *mangle) in enumerate(rows):
        archive = crafted_zip(entries, front)
        if mangle:
            edited = bytearray(archive)
            mangle[0](edited)
            archive = bytes(edited)
        zip_path = work / f"case{i}.zip"
        zip_path.write_bytes(archive)

        verified = subprocess.run([args.orbx, "verify", str(zip_path)], cwd=work, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, timeout=60)
        verify_report = verified.stdout.decode("utf-8")
        print(f"$ orbx verify ({label}) -> exit {verified.returncode}\n{verify_report}")
        verify_words = ("refused    ", "damaged    ", "unchecked  ")
        f.check(report_problems(verify_report, verify_words) == refused,
                f"{label}: verify reports {report_problems(verify_report, verify_words)}")
        f.check((verified.returncode == 0) == (not refused), f"{label}: verify exits {verified.returncode}")

        # The stub with the archive behind it, offsets moved as the packer
        # moves them (data in front stays unmoved, as it came).
        exe = work / f"case{i}-stub.exe"
        exe.write_bytes(make_program(stub, sfx_header(flags=8), archive, shift=not front))
        out = work / f"case{i}-out"
        code, report = wine.run(exe, "/auto", windows_path(out))
        f.check(report_problems(report, ("refused   ", "failed    ")) == refused,
                f"{label}: the stub reports {report_problems(report, ('refused   ', 'failed    '))}")
        f.check(code == (1 if refused else 0), f"{label}: the stub exits {code}")
        f.check(files_below(out) == on_disk, f"{label}: the stub wrote {files_below(out)}")

        converted = subprocess.run([args.orbx, "sfx", str(zip_path)], cwd=work, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=60,
                                   env=dict(os.environ, XDG_DATA_HOME=str(work / "xdg")))
        said = converted.stderr.decode("utf-8")
        print(f"$ orbx sfx ({label}) -> exit {converted.returncode}\n{said}")
        program = work / f"case{i}.exe"
        f.check((converted.returncode == 0) == (not refused) and program.exists() == (not refused),
                f"{label}: orbx sfx exits {converted.returncode}")
        for name, why in refused:
            f.check(f"{name} ({why})" in said, f"{label}: orbx sfx does not name {name}: {said}")
        if program.exists():
            out = work / f"case{i}-converted"
            code, report = wine.run(program, "/auto", windows_path(out))
            f.check(code == 0 and files_below(out) == on_disk,
                    f"{label}: the converted program exits {code} and writes {files_below(out)}")
    return f.finish("agree")


CASES = {
    "prefix": case_prefix,
    "roundtrip": case_roundtrip,
    "window": case_window,
    "hostile": case_hostile,
    "damaged": case_damaged,
    "overwrite": case_overwrite,
    "switches": case_switches,
    "inuse": case_inuse,
    "texts": case_texts,
    "converter": case_converter,
    "agree": case_agree,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stub", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--orbx", help="the orbx program, for the converter case")
    parser.add_argument("--window", type=int, help="the stub's window in bytes, for the window case")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    if args.case in ("converter", "agree") and not args.orbx:
        parser.error(f"the {args.case} case needs --orbx")
    if args.case == "window" and not args.window:
        parser.error("the window case needs --window")

    if shutil.which("wine") is None:
        print("SKIPPED: Wine is not installed; the stub's end-to-end tests need wine (64-bit)")
        return SKIP
    if args.case == "roundtrip" and shutil.which("zip") is None:
        print("SKIPPED: Info-ZIP's zip is not installed; the round trip compares against it")
        return SKIP

    wine = Wine(args.prefix)
    wine.ensure_prefix()
    work = Path(args.work) / args.case
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    return CASES[args.case](wine, Path(args.stub).read_bytes(), work, args)


if __name__ == "__main__":
    sys.exit(main())
