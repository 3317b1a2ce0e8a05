#!/usr/bin/env python3
"""zip/name_tables.inc must be what make_name_tables.py writes. The
upper-case table follows the Unicode version of the Python that made it;
under another version the comparison says nothing and is skipped (77).

Usage: check_name_tables.py make_name_tables.py name_tables.inc SCRATCH_FILE
"""

import subprocess
import sys
import unicodedata
from pathlib import Path

SKIP = 77


def main():
    generator, shipped, scratch = (Path(a) for a in sys.argv[1:4])
    text = shipped.read_text()
    made_with = next(line.split()[-1] for line in text.splitlines() if line.startswith("// unicode-version "))
    if made_with != unicodedata.unidata_version:
        print(f"SKIPPED: {shipped.name} was made from Unicode {made_with}, this Python has "
              f"{unicodedata.unidata_version}")
        return SKIP
    scratch.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run([sys.executable, str(generator), str(scratch)], check=True)
    if scratch.read_text() != text:
        print(f"{shipped} differs from what {generator.name} writes; run it and commit the result")
        return 1
    print(f"{shipped.name}: reproduced by {generator.name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
