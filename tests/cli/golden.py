#!/usr/bin/env python3
"""Runs one golden case of orbx.

A case file states, one item a line:

    demo --stock-in-archives             (options of orbx-demo for the case's workspace)
    args pack dm_canyon.bsp -o out.zip   (the arguments; {work} is the workspace, and
                                          {home} the home folder, its parent, in the output)
    pre pack dm_canyon.bsp -o in.zip     (an orbx run before the case's own; must exit 0)
    exit 0                               (the expected exit status)
    file NAME ... end                    (a file to write into the workspace first)
    bytes NAME BYTES                     (the same, from a Python bytes literal)
    append NAME ... end                  (lines to add to a workspace file first)
    delete NAME                          (a workspace file to remove first)
    drop ARCHIVE NAME                    (after the pre runs: rewrite ARCHIVE without entry NAME,
                                          with Python's zipfile as an independent writer)
    damage ARCHIVE NAME                  (after the pre runs: rewrite ARCHIVE with NAME stored,
                                          then flip one byte of its data)
    stdout ... end                       (the expected standard output)
    stdout-bytes BYTES                   (the same, as a Python bytes literal)
    stderr ... end                       (the expected standard error)
    archive NAME ... end                 (the entries, "name method", read with Python's zipfile;
                                          `unzip -t` must pass too)
    entry ARCHIVE NAME ... end           (an entry's contents: the lines joined with CR LF)
    prefix NAME BYTES                    (the file starts with these bytes, a Python bytes literal)
    fsize BYTES                          (a full disk for the case's own run, without a mount:
                                          no file may grow past BYTES, and a write past that
                                          fails with "File too large")
    unchanged NAME                       (the file is byte for byte as it was before the
                                          case's own run)
    exists NAME / absent NAME            (a workspace file is there or not)
    trashed NAME                         (the file went to the desktop's trash, its
                                          record naming where it was)

Each case runs in a fresh demo workspace made by orbx-demo, with the trash
kept inside the scratch folder.
"""
import ast
import os
import pathlib
import resource
import shlex
import signal
import subprocess
import sys
import tempfile
import zipfile


def parse(path):
    case = {"demo": [], "files": [], "pre": [], "edits": [], "stdout": "", "stderr": "", "exit": 0, "checks": [], "fsize": None}
    lines = path.read_text().split("\n")
    i = 0

    def block():
        nonlocal i
        out = []
        while lines[i] != "end":
            out.append(lines[i])
            i += 1
        i += 1
        return out

    while i < len(lines):
        line = lines[i]
        i += 1
        if not line or line.startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        if word == "args":
            case["args"] = shlex.split(rest)
        elif word == "demo":
            case["demo"] = shlex.split(rest)
        elif word == "pre":
            case["pre"].append(shlex.split(rest))
        elif word == "exit":
            case["exit"] = int(rest)
        elif word == "fsize":
            case["fsize"] = int(rest)
        elif word in ("file", "append"):
            case["files"].append((word, rest, "".join(b + "\n" for b in block())))
        elif word in ("stdout", "stderr"):
            case[word] = "".join(b + "\n" for b in block())
        elif word == "stdout-bytes":
            case["stdout"] = ast.literal_eval(rest).decode("utf-8")
        elif word == "bytes":
            name, literal = rest.split(" ", 1)
            case["files"].append((word, name, ast.literal_eval(literal)))
        elif word == "archive":
            case["checks"].append(("archive", rest, block()))
        elif word == "entry":
            archive, name = rest.split(" ", 1)
            case["checks"].append(("entry", (archive, name), "\r\n".join(block())))
        elif word == "prefix":
            name, literal = rest.split(" ", 1)
            case["checks"].append(("prefix", name, ast.literal_eval(literal)))
        elif word in ("drop", "damage"):
            archive, name = rest.split(" ", 1)
            case["edits"].append((word, archive, name))
        elif word == "delete":
            case["files"].append((word, rest, None))
        elif word in ("exists", "absent", "trashed", "unchanged"):
            case["checks"].append((word, rest, None))
        else:
            raise ValueError(f"{path}: unknown line {line!r}")
    return case


def check(kind, what, expected, work, trash, before):
    if kind == "archive":
        path = work / what
        with zipfile.ZipFile(path) as z:
            if z.testzip() is not None:
                return "a CRC is wrong"
            got = []
            for info in z.infolist():
                method = {zipfile.ZIP_STORED: "stored", zipfile.ZIP_DEFLATED: "deflated"}.get(info.compress_type, "?")
                got.append(f"{info.filename} {method}")
        tested = subprocess.run(["unzip", "-tq", str(path)], capture_output=True, text=True)
        if tested.returncode != 0:
            return f"unzip -t failed: {tested.stdout}{tested.stderr}"
        return None if got == expected else "entries:\n" + "\n".join(got)
    if kind == "entry":
        archive, name = what
        with zipfile.ZipFile(work / archive) as z:
            got = z.read(name)
        return None if got == expected.encode("latin-1") else f"contents {got!r}"
    if kind == "prefix":
        data = (work / what).read_bytes()[: len(expected)]
        return None if data == expected else f"starts with {data!r}"
    if kind == "exists":
        return None if (work / what).is_file() else "missing"
    if kind == "absent":
        return None if not (work / what).exists() else "still there"
    if kind == "unchanged":
        path = work / what
        if not path.is_file():
            return "gone"
        return None if path.read_bytes() == before[what] else "changed"
    if kind == "trashed":
        name = pathlib.PurePath(what).name
        info = trash / "info" / (name + ".trashinfo")
        if not (trash / "files" / name).is_file() or not info.is_file():
            return "not in the trash"
        # The record names where the file was, without "." or ".." steps.
        where = os.path.normpath(work / what)
        recorded = [l for l in info.read_text().splitlines() if l.startswith("Path=")]
        return None if recorded == ["Path=" + where] else f"recorded as {recorded}"
    raise ValueError(kind)


def rewrite(path, drop=None, store=None):
    """Copies the archive entry by entry through zipfile; returns where the
    stored entry's data starts in the new file."""
    data_at = None
    with zipfile.ZipFile(path) as old:
        entries = [(info, old.read(info)) for info in old.infolist()]
    with zipfile.ZipFile(path, "w") as new:
        for info, data in entries:
            if info.filename == drop:
                continue
            if info.filename == store:
                info.compress_type = zipfile.ZIP_STORED
            new.writestr(info, data)
    if store is not None:
        with zipfile.ZipFile(path) as z:
            info = z.getinfo(store)
        with open(path, "rb") as f:
            f.seek(info.header_offset + 26)
            lengths = f.read(4)
        data_at = info.header_offset + 30 + int.from_bytes(lengths[:2], "little") + int.from_bytes(lengths[2:], "little")
    return data_at


def edit(how, archive, name):
    if how == "drop":
        rewrite(archive, drop=name)
        return
    at = rewrite(archive, store=name)
    with zipfile.ZipFile(archive) as z:
        size = z.getinfo(name).file_size
    with open(archive, "r+b") as f:
        f.seek(at + size // 2)
        byte = f.read(1)
        f.seek(at + size // 2)
        f.write(bytes([byte[0] ^ 0xFF]))


def record_archive_hashes(case_name, work):
    """With ORBX_GOLDEN_HASHES set, appends the SHA-256 of every archive and
    program the case left to that file, so a change meant to keep the bytes
    can be checked against the hashes of the code before it."""
    into = os.environ.get("ORBX_GOLDEN_HASHES")
    if not into:
        return
    import hashlib
    lines = []
    for made in sorted(work.rglob("*")):
        if made.is_file() and not made.is_symlink() and made.suffix.lower() in (".zip", ".exe"):
            digest = hashlib.sha256(made.read_bytes()).hexdigest()
            lines.append(f"{digest}  {case_name}:{made.relative_to(work)}\n")
    with open(into, "a") as f:
        f.writelines(lines)


def run(orbx, demo, path):
    case = parse(path)
    failures = []
    with tempfile.TemporaryDirectory(prefix="orbx-golden-") as tmp:
        work = pathlib.Path(tmp) / "work"
        # The home folder on the scratch folder's file system, so the trash
        # used is the home trash under XDG_DATA_HOME.
        # The deflate cache under it too, never the user's own.
        env = dict(os.environ, HOME=tmp, XDG_DATA_HOME=str(pathlib.Path(tmp) / "xdg"),
                   XDG_CACHE_HOME=str(pathlib.Path(tmp) / "cache"))
        env.pop("WINEPREFIX", None)  # the places searched for the game are the scratch home's alone
        subprocess.run([demo, *case["demo"], str(work)], check=True, stdout=subprocess.DEVNULL)
        for how, name, text in case["files"]:
            target = work / name
            if how == "delete":
                target.unlink()
                continue
            target.parent.mkdir(parents=True, exist_ok=True)
            if how == "bytes":
                target.write_bytes(text)
                continue
            with open(target, "a" if how == "append" else "w", newline="") as f:
                f.write(text)
        for pre in case["pre"]:
            done = subprocess.run([orbx] + pre, cwd=work, capture_output=True, text=True, env=env)
            if done.returncode != 0:
                failures.append(f"pre {pre} exited {done.returncode}: {done.stderr}")
        for how, archive, name in case["edits"]:
            edit(how, work / archive, name)
        before = {what: (work / what).read_bytes() for kind, what, _ in case["checks"] if kind == "unchanged"}
        args = [a.replace("{work}", str(work)) for a in case["args"]]
        limit = None
        if case["fsize"] is not None:
            def limit():
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                hard = resource.getrlimit(resource.RLIMIT_FSIZE)[1]
                resource.setrlimit(resource.RLIMIT_FSIZE, (case["fsize"], hard))
        done = subprocess.run([orbx] + args, cwd=work, capture_output=True, text=True, env=env, preexec_fn=limit)
        got = {
            "exit": done.returncode,
            "stdout": done.stdout.replace(str(work), "{work}").replace(tmp, "{home}"),
            "stderr": done.stderr.replace(str(work), "{work}").replace(tmp, "{home}"),
        }
        for k in ("exit", "stdout", "stderr"):
            if got[k] != case[k]:
                failures.append(f"{k} differs\nexpected:\n{case[k]}\ngot:\n{got[k]}")
        for kind, what, expected in case["checks"]:
            problem = check(kind, what, expected, work, pathlib.Path(tmp) / "xdg" / "Trash", before)
            if problem:
                failures.append(f"{kind} {what}: {problem}")
        record_archive_hashes(path.name, work)
    for f in failures:
        print(f"--- {path.name}: {f}")
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return not failures


def main():
    orbx, demo, case = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    sys.exit(0 if run(orbx, demo, case) else 1)


if __name__ == "__main__":
    main()
