#!/usr/bin/env python3
"""Writes name_tables.inc: the tables that turn an entry name into the
name Windows gives the file and compares it by.

- Code page 437, the zip format's own, for names not in UTF-8: the
  characters of bytes 0x80 to 0xFF.
- Upper case as Windows compares file names: each UTF-16 unit on its own,
  mapped to its one-character upper case (letters outside the Basic
  Multilingual Plane, and letters whose upper case is several characters,
  such as the sharp s, stay as they are). Stored as runs of letters that
  map by the same difference, every letter or every second one.

Usage: make_name_tables.py OUTPUT_FILE
"""

import sys
import unicodedata


def cp437_high():
    return [ord(bytes([b]).decode("cp437")) for b in range(0x80, 0x100)]


def upcase_runs():
    mapping = []
    for unit in range(0x10000):
        if 0xD800 <= unit < 0xE000:
            continue
        upper = chr(unit).upper()
        if len(upper) == 1 and ord(upper) != unit and ord(upper) < 0x10000:
            mapping.append((unit, (ord(upper) - unit) & 0xFFFF))
    runs = []  # [first, last, difference, step]
    for unit, difference in mapping:
        if runs:
            run = runs[-1]
            step = unit - run[1]
            if run[2] == difference and step in (1, 2) and run[3] in (0, step):
                run[1], run[3] = unit, step
                continue
        runs.append([unit, unit, difference, 0])
    for run in runs:
        run[3] = run[3] or 1
    return runs


def main():
    out = [
        "// Made by make_name_tables.py from Python's Unicode "
        f"{unicodedata.unidata_version} data; do not edit.",
        "// unicode-version " + unicodedata.unidata_version,
        "",
        "// The characters of code page 437's bytes 0x80 to 0xFF.",
        "constexpr char16_t kCp437High[128] = {",
    ]
    high = cp437_high()
    for row in range(0, 128, 8):
        out.append("    " + ", ".join(f"0x{c:04X}" for c in high[row:row + 8]) + ",")
    out += [
        "};",
        "",
        "// Upper case: {first, last, difference modulo 2^16, step}.",
        "constexpr UpcaseRun kUpcaseRuns[] = {",
    ]
    for first, last, difference, step in upcase_runs():
        out.append(f"    {{0x{first:04X}, 0x{last:04X}, 0x{difference:04X}, {step}}},")
    out += ["};", ""]
    with open(sys.argv[1], "w", newline="\n") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
