#!/usr/bin/env bash
# The import's speed against expat's bare parse (`xmlwf -r`), three ways at
# once, on the three 100 MB files of bench/reading_vs_expat.sh (generated,
# dense, dense real; made there if missing):
#  - plug-in: import_memory, the streaming import into counting core
#    functions, the whole process's wall time;
#  - host import: gpx-import's own "import N ms" of its report line (the
#    plug-in drawing into the stand-in core);
#  - whole run: gpx-import -o FILE.dxf, the whole process's wall time
#    (import, survey, save).
# Per round the three programs and xmlwf run in turn, xmlwf first; each
# ratio is xmlwf's wall time over the other's, taken round by round. Printed:
# the median of the rounds with its minimum and maximum.
#
#   bench/goals.sh
# Environment: BUILD (default build/native), WORK (the files, default
# $BUILD/bench-reading, shared with reading_vs_expat.sh), RUNS (default 11),
# PIN (a processor for taskset), OUT (the DXF written, default
# $WORK/goals.dxf), FILES (a subset of: generated dense dense-real).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/native}
work=${WORK:-$build/bench-reading}
runs=${RUNS:-11}
out=${OUT:-$work/goals.dxf}
files=${FILES:-generated dense dense-real}
for program in "$build/bin/import_memory" "$build/bin/gpx-import" /usr/bin/xmlwf python3; do
  command -v "$program" >/dev/null || { echo "missing $program" >&2; exit 2; }
done
for name in $files; do
  [ -s "$work/$name.gpx" ] || { RUNS=1 WORK=$work BUILD=$build "$root/bench/reading_vs_expat.sh" >/dev/null; break; }
done
pin=()
[ -n "${PIN:-}" ] && pin=(taskset -c "$PIN")
log=$(mktemp)
trap 'rm -f "$log" "$out"' EXIT

microseconds() {  # COMMAND...: wall microseconds of one run; its output to $log.out
  local start end
  start=$(date +%s%N)
  "$@" >"$log.out" 2>&1 || { echo "failed: $*" >&2; cat "$log.out" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 ))"
}

round() {  # FILE: one line "xmlwf plugin host-import whole" in microseconds
  local x p w i
  x=$(microseconds "${pin[@]}" xmlwf -r "$1")
  p=$(microseconds "${pin[@]}" "$build/bin/import_memory" "$1")
  w=$(microseconds "${pin[@]}" "$build/bin/gpx-import" -o "$out" "$1")
  i=$(python3 -c "
import re, sys
m = re.search(r'import ([0-9.]+) (ms|s)', open(sys.argv[1]).read())
print(int(float(m.group(1)) * (1000 if m.group(2) == 'ms' else 1e6)))" "$log.out")
  echo "$x $p $i $w"
}

for name in $files; do
  file=$work/$name.gpx
  round "$file" >/dev/null  # warm-up: the file and the programs in the cache
  : >"$log"
  for ((r = 0; r < runs; r++)); do round "$file" >>"$log"; done
  python3 - "$log" "$name" <<'PY'
import statistics, sys
rows = [list(map(int, line.split())) for line in open(sys.argv[1])]
def figure(column, label):
    r = [row[0] / row[column] for row in rows]
    ms = statistics.median(row[column] for row in rows) / 1000
    return f"{label} {ms:.1f} ms, {statistics.median(r):.2f}x ({min(r):.2f} to {max(r):.2f})"
xmlwf = statistics.median(row[0] for row in rows) / 1000
print(f"{sys.argv[2]}: xmlwf -r {xmlwf:.1f} ms; " + "; ".join(
    (figure(1, "plug-in"), figure(2, "host import"), figure(3, "whole run"))) + f"; {len(rows)} rounds")
PY
done
rm -f "$log.out"
