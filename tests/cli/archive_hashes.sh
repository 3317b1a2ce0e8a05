#!/usr/bin/env bash
# Prints the SHA-256 of every archive and program the golden cases make, with
# the clock fixed, so two builds can be compared byte for byte:
#   tests/cli/archive_hashes.sh build/bin > before.txt
set -eu
bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
export SOURCE_DATE_EPOCH=1700000000 ORBX_GOLDEN_HASHES=$out
for case in "$here"/cases/*.test; do
  python3 "$here/golden.py" "$bin/orbx" "$bin/orbx-demo" "$case" >/dev/null || true
done
sort -k2 "$out"
