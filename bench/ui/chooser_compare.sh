#!/usr/bin/env bash
# Runs two builds of chooser_bench side by side, one after the other in
# each round, on all cores and pinned to two: the ratios hold for one
# machine at one time, whatever else it runs.
#
#   bench/ui/chooser_compare.sh OLD_CHOOSER_BENCH NEW_CHOOSER_BENCH [COUNT...]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_CHOOSER_BENCH NEW_CHOOSER_BENCH [COUNT...]" >&2
  exit 2
fi
old=$1
new=$2
shift 2
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for cores in all two; do
  for build in old new; do
    bench=$old
    [ "$build" = new ] && bench=$new
    echo "== $build build, $cores cores"
    if [ "$cores" = two ]; then
      taskset -c 0,1 "$bench" "$@" 2>/dev/null || true
    else
      "$bench" "$@" 2>/dev/null || true
    fi
  done
done
