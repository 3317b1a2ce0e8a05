#!/usr/bin/env python3
"""Writes the manual page orbx.1 from orbx's own help texts, so the page
never says anything the program does not.

Usage: make_man_page.py ORBX OUTPUT   (ORBX is the built program)
"""

import re
import subprocess
import sys


def help_text(orbx, *args):
    done = subprocess.run([orbx, *args, "--help"], capture_output=True, text=True, check=True)
    return done.stdout


def escape(line):
    # Backslashes print as themselves; a line may not start a request.
    line = line.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + line if line.startswith((".", "'")) else line


def literal(text):
    lines = text.rstrip("\n").split("\n")
    return ".nf\n" + "\n".join(escape(line) for line in lines) + "\n.fi\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    orbx, output = sys.argv[1], sys.argv[2]
    overview = help_text(orbx)
    commands = re.findall(r"^  ([\w-]+) +(.*)$", overview, re.MULTILINE)
    page = [
        '.TH ORBX 1 "" "Orbanex 1.4" "User Commands"',
        ".nh",
        ".SH NAME",
        "orbx \\- scan, pack and check custom map packages for Dravik",
        ".SH SYNOPSIS",
        ".B orbx",
        ".I command",
        "[\\fIoptions\\fR]",
        ".SH DESCRIPTION",
        "The command\\-line companion of Orbanex, for map authors' build scripts",
        "and for checking a package without a display.",
        ".PP",
        literal(overview).rstrip("\n"),
        ".SH COMMANDS",
    ]
    for name, summary in commands:
        page += [f".SS {escape(name)}", escape(summary), ".PP", literal(help_text(orbx, name)).rstrip("\n")]
    page += [
        ".SH FILES",
        ".TP",
        "\\fIorbx.ini\\fR in the working folder",
        "The settings the windows program writes. Its [Cache] section turns the",
        "deflate cache off (UseCache=0) or sets its size in MiB (CacheSizeMB).",
        ".TP",
        "\\fI$XDG_CACHE_HOME/orbanex\\fR (by default \\fI~/.cache/orbanex\\fR)",
        "The deflate cache of \\fBorbx pack\\fR and of the windows program's Make Zip:",
        "files deflated before are copied from there, and the archive stays the",
        "same byte for byte. It may be deleted at any time; \\fB\\-\\-no\\-cache\\fR",
        "packs without it.",
        ".SH SEE ALSO",
        "The windows program \\fBorbanex\\fR, started from the desktop menu or as",
        "\\fBorbanex \\-\\-workspace\\fR.",
    ]
    with open(output, "w") as f:
        f.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
