#!/usr/bin/env python3
"""orbx pack and orbx sfx on a full disk, in a read-only folder and beside a
trash folder someone else planted, each on a small file system of its own.

Each case runs orbx in a user and mount namespace of its own (unshare -rm),
where a tmpfs can be mounted without privileges: a full disk says "No space
left on device" for real, and a read-only mount refuses even root.

Usage: write_failures_test.py ORBX ORBX_DEMO
Exits 77 (skipped) when this system gives no such namespaces.
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SKIP = 77


def namespaces_work():
    if shutil.which("unshare") is None:
        return False
    probe = subprocess.run(["unshare", "-rm", "sh", "-c", "d=$(mktemp -d) && mount -t tmpfs tmpfs $d && umount $d"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return probe.returncode == 0


def run_on_small_disk(orbx, work, env, mount, size_kb, prepare, args, read_only=False):
    """Mounts a tmpfs of size_kb at mount, runs the shell lines of prepare
    there, optionally makes it read-only, then runs orbx with args. Returns
    (exit code, stderr, {name: bytes} of the mount afterwards)."""
    listing = work / "listing"
    script = "\n".join([
        "set -e",
        f"mount -t tmpfs -o size={size_kb}k tmpfs {shlex.quote(str(mount))}",
        *prepare,
        *([f"mount -o remount,ro {shlex.quote(str(mount))}"] if read_only else []),
        "set +e",
        " ".join(shlex.quote(a) for a in [orbx, *args]) + " 2>" + shlex.quote(str(work / "stderr")),
        "status=$?",
        # What the case left, read before the mount goes with the namespace.
        f"(cd {shlex.quote(str(mount))} && find . -mindepth 1 -printf '%y %p\\n' | sort) > {shlex.quote(str(listing))}",
        f"cp -a {shlex.quote(str(mount))}/. {shlex.quote(str(work / 'after'))}/ 2>/dev/null",
        "exit $status",
    ])
    shutil.rmtree(work / "after", ignore_errors=True)
    (work / "after").mkdir()
    done = subprocess.run(["unshare", "-rm", "sh", "-c", script], cwd=work, env=env, timeout=120)
    left = {line[2:]: line[0] for line in listing.read_text().splitlines()} if listing.exists() else {}
    return done.returncode, (work / "stderr").read_text(), left


class Failures:
    def __init__(self):
        self.messages = []

    def check(self, condition, message):
        if not condition:
            self.messages.append(message)


def main():
    orbx, demo = sys.argv[1], sys.argv[2]
    if not namespaces_work():
        print("SKIPPED: no user and mount namespaces here (unshare -rm with a tmpfs)")
        return SKIP
    f = Failures()
    with tempfile.TemporaryDirectory(prefix="orbx-write-failures-") as tmp:
        tmp = Path(tmp)
        work = tmp / "work"
        env = dict(os.environ, HOME=str(tmp), XDG_DATA_HOME=str(tmp / "xdg"), XDG_CACHE_HOME=str(tmp / "cache"))
        subprocess.run([demo, str(work)], check=True, stdout=subprocess.DEVNULL)
        packed = subprocess.run([orbx, "pack", "dm_canyon.bsp", "-o", "pack.zip"], cwd=work, env=env,
                                capture_output=True, text=True)
        f.check(packed.returncode == 0, f"the first pack failed: {packed.stderr}")
        archive = (work / "pack.zip").read_bytes()
        stub = Path(orbx).parent / "ZipSFX.bin"
        mount = tmp / "disk"
        mount.mkdir()
        m = str(mount)
        copy_zip = f"cp {shlex.quote(str(work / 'pack.zip'))} {shlex.quote(m)}/pack.zip"
        kb = len(archive) // 1024

        # --- conversion: the program does not fit
        code, said, left = run_on_small_disk(orbx, work, env, mount, kb + 24, [copy_zip],
                                             ["sfx", f"{m}/pack.zip", "--workdir", str(work)])
        print(f"sfx, full disk -> {code}\n{said}{left}")
        f.check(code == 1, f"sfx, full disk: exit {code}")
        f.check(f"{m}/pack.exe: No space left on device" in said, f"sfx, full disk: {said}")
        f.check(f"The archive {m}/pack.zip is left as it was." in said, f"sfx, full disk: {said}")
        f.check(left == {"./pack.zip": "f"}, f"sfx, full disk: left {left}")
        f.check((work / "after/pack.zip").read_bytes() == archive, "sfx, full disk: the archive changed")

        # --- conversion: a read-only folder
        code, said, left = run_on_small_disk(orbx, work, env, mount, kb + 1024, [copy_zip],
                                             ["sfx", f"{m}/pack.zip", "--workdir", str(work)], read_only=True)
        print(f"sfx, read-only -> {code}\n{said}{left}")
        f.check(code == 1, f"sfx, read-only: exit {code}")
        f.check(f"cannot be created in the folder {m}: Read-only file system" in said, f"sfx, read-only: {said}")
        f.check(left == {"./pack.zip": "f"}, f"sfx, read-only: left {left}")

        # --- packing: the archive does not fit, or cannot be made there
        for label, size, read_only, words in (("full disk", 8, False, "No space left on device"),
                                              ("read-only", 1024, True, "Read-only file system")):
            code, said, left = run_on_small_disk(orbx, work, env, mount, size, [],
                                                 ["pack", "dm_canyon.bsp", "-o", f"{m}/out.zip", "--no-cache"],
                                                 read_only=read_only)
            print(f"pack, {label} -> {code}\n{said}{left}")
            f.check(code == 1, f"pack, {label}: exit {code}")
            f.check(words in said and m in said, f"pack, {label}: {said}")
            f.check(left == {}, f"pack, {label}: left {left}")

        # --- the trash: another user's link at the top of the archive's
        # file system (the home trash is on another one)
        elsewhere = tmp / "elsewhere"
        elsewhere.mkdir()
        plant = f"ln -s {shlex.quote(str(elsewhere))} {shlex.quote(m)}/.Trash-0"
        code, said, left = run_on_small_disk(orbx, work, env, mount, kb * 3 + 1024, [copy_zip, plant],
                                             ["sfx", f"{m}/pack.zip", "--workdir", str(work)])
        print(f"sfx, planted trash link -> {code}\n{said}{left}")
        f.check(code == 0, f"planted link: exit {code}")
        f.check(left.get("./pack.zip") == "f" and left.get("./pack.exe") == "f",
                f"planted link: the archive must stay beside the program: {left}")
        f.check(f"warning: {m}/pack.zip: The archive {m}/pack.zip stays beside the self-extracting program" in said and
                ".Trash-0 is a link, which is not followed" in said, f"planted link: {said}")
        f.check(not any(elsewhere.iterdir()), "planted link: something went into the other user's folder")

        older = f"printf 'older program' > {shlex.quote(m)}/pack.exe"
        code, said, left = run_on_small_disk(orbx, work, env, mount, kb * 3 + 1024, [copy_zip, plant, older],
                                             ["sfx", f"{m}/pack.zip", "--workdir", str(work)])
        print(f"sfx, planted trash link, older program -> {code}\n{said}{left}")
        f.check(code == 1, f"older program: exit {code}")
        f.check(f"{m}/pack.exe cannot go to the trash" in said and "is not replaced" in said,
                f"older program: {said}")
        f.check((work / "after/pack.exe").read_bytes() == b"older program", "older program: it was replaced")
        f.check((work / "after/pack.zip").read_bytes() == archive, "older program: the archive changed")
        f.check(not any(elsewhere.iterdir()), "older program: something went into the other user's folder")

    for message in f.messages:
        print("FAILED: " + message)
    print("write failures: " + ("FAILED" if f.messages else "passed"))
    return 1 if f.messages else 0


if __name__ == "__main__":
    sys.exit(main())
