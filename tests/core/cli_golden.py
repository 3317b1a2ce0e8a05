#!/usr/bin/env python3
"""Runs orbx against golden cases.

Each NAME.test file in the golden folder states one case:

    args scan --exists dm_canyon.bsp     (the arguments; {work} is the workspace)
    exit 0                               (the expected exit status)
    file NAME ... end                    (a file to write into the workspace first)
    stdout ... end                       (the expected standard output)
    stderr ... end                       (the expected standard error)

Every case runs in a fresh demo workspace made by orbx-demo. In the expected
texts, {work} stands for the workspace's path.
"""
import pathlib
import shlex
import subprocess
import sys
import tempfile


def parse(path):
    case = {"files": {}, "stdout": "", "stderr": "", "exit": 0}
    lines = path.read_text().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line or line.startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        if word == "args":
            case["args"] = shlex.split(rest)
        elif word == "exit":
            case["exit"] = int(rest)
        elif word in ("stdout", "stderr", "file"):
            block = []
            while lines[i] != "end":
                block.append(lines[i])
                i += 1
            i += 1
            text = "".join(b + "\n" for b in block)
            if word == "file":
                case["files"][rest] = text
            else:
                case[word] = text
        else:
            raise ValueError(f"{path}: unknown line {line!r}")
    return case


def run(orbx, demo, path):
    case = parse(path)
    with tempfile.TemporaryDirectory(prefix="orbx-golden-") as tmp:
        work = pathlib.Path(tmp) / "work"
        subprocess.run([demo, str(work)], check=True, stdout=subprocess.DEVNULL)
        for name, text in case["files"].items():
            target = work / name
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_text(text)
        args = [a.replace("{work}", str(work)) for a in case["args"]]
        done = subprocess.run([orbx] + args, cwd=work, capture_output=True, text=True)
        got = {
            "exit": done.returncode,
            "stdout": done.stdout.replace(str(work), "{work}"),
            "stderr": done.stderr.replace(str(work), "{work}"),
        }
    failures = [k for k in ("exit", "stdout", "stderr") if got[k] != case[k]]
    for k in failures:
        print(f"--- {path.name}: {k} differs\nexpected:\n{case[k]}\ngot:\n{got[k]}")
    return not failures


def main():
    orbx, demo, folder = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    cases = sorted(folder.glob("*.test"))
    passed = sum(run(orbx, demo, c) for c in cases)
    print(f"{passed} of {len(cases)} golden cases passed")
    sys.exit(0 if cases and passed == len(cases) else 1)


if __name__ == "__main__":
    main()
