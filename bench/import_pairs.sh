#!/bin/sh
# Two builds' imports of one file against each other, in alternating runs:
# bench/import_memory of each build imports the file once per process and
# prints the import's own seconds; this prints the median and the range of
# each build's seconds and of the ratio new/base taken pair by pair, so that
# the machine's drift between pairs does not enter the ratio.
#
#   bench/import_pairs.sh <base import_memory> <new import_memory> <file.gpx> [pairs] [cpu]
#
# pairs defaults to 21; with a cpu, every run is pinned to it (taskset).
set -eu
BASE=$1 NEW=$2 FILE=$3 PAIRS=${4:-21} CPU=${5:-}
run() { if [ -n "$CPU" ]; then taskset -c "$CPU" "$@"; else "$@"; fi; }
seconds() { run "$1" "$FILE" | sed -E 's/.* ([0-9.]+) s,.*/\1/'; }
i=0
while [ "$i" -lt "$PAIRS" ]; do
  echo "$(seconds "$BASE") $(seconds "$NEW")"
  i=$((i + 1))
done | python3 -c '
import statistics, sys
pairs = [tuple(map(float, line.split())) for line in sys.stdin]
def spread(values):
    return "%.3f (%.3f to %.3f)" % (statistics.median(values), min(values), max(values))
print("base", spread([b for b, _ in pairs]), "s; new", spread([n for _, n in pairs]),
      "s; new/base", spread([n / b for b, n in pairs]), ";", len(pairs), "pairs")'
