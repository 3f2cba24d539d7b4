#!/usr/bin/env bash
# The plug-in alone (import_memory: the streaming import into counting core
# functions, one import per process) beside `xmlwf -r` (expat's bare parse of
# the same file), on three 100 MB files:
#  - generated: scripts/gen_gpx.py, indented, segments of 20000 points;
#  - dense: the same without indentation;
#  - dense real: the track points of a real file (the corpus file named by
#    REAL, default imker25__gpsa__valid-03.gpx), one a line, unindented,
#    repeated up to 100 MB in segments of 20000 points.
# The two programs run in turn, A B A B ..., RUNS pairs after one warm-up
# pair; printed: the median wall time of each and the median of the ratios
# xmlwf's time / the plug-in's, pair by pair, with their minimum and maximum. With PIN=N both run under
# `taskset -c N`.
#
#   bench/reading_vs_expat.sh
# Environment: BUILD (default build/native), WORK (the files, default
# $BUILD/bench-reading, kept for the next run), RUNS (default 11), PIN,
# CORPUS (default ../shared/corpus beside the checkout), REAL.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/native}
work=${WORK:-$build/bench-reading}
runs=${RUNS:-11}
corpus=${CORPUS:-$root/../shared/corpus}
real=${REAL:-imker25__gpsa__valid-03.gpx}
importer=$build/bin/import_memory
for program in "$importer" /usr/bin/xmlwf python3; do
  command -v "$program" >/dev/null || { echo "missing $program" >&2; exit 2; }
done
mkdir -p "$work"
pin=()
[ -n "${PIN:-}" ] && pin=(taskset -c "$PIN")

generate() {  # NAME [--dense]
  local file=$work/$1.gpx
  if [ ! -s "$file" ]; then
    python3 "$root/scripts/gen_gpx.py" --megabytes 100 --segment-points 20000 ${2:-} -o "$file.part"
    mv "$file.part" "$file"
  fi
  echo "$file"
}

dense_real() {
  local file=$work/dense-real.gpx
  if [ ! -s "$file" ]; then
    python3 - "$corpus/$real" "$file.part" <<'EOF'
import re, sys
text = open(sys.argv[1], encoding="latin-1").read()
points = [re.sub(r">\s+<", "><", p) for p in re.findall(r"<trkpt\b.*?</trkpt>|<trkpt\b[^>]*/>", text, re.S)]
with open(sys.argv[2], "w", encoding="latin-1", newline="") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="bench">\n<trk>\n')
    size, count = 0, 0
    while size < 100_000_000:
        for p in points:
            if count % 20000 == 0:
                out.write(("</trkseg>\n" if count else "") + "<trkseg>\n")
            out.write(p + "\n")
            size += len(p) + 1
            count += 1
    out.write("</trkseg>\n</trk>\n</gpx>\n")
EOF
    mv "$file.part" "$file"
  fi
  echo "$file"
}

seconds() {  # COMMAND...: wall seconds of one run
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 ))"
}

compare() {  # NAME FILE
  local a b ratios=() as=() bs=()
  seconds "${pin[@]}" "$importer" "$2" >/dev/null
  seconds "${pin[@]}" xmlwf -r "$2" >/dev/null
  for ((i = 0; i < runs; i++)); do
    a=$(seconds "${pin[@]}" "$importer" "$2")
    b=$(seconds "${pin[@]}" xmlwf -r "$2")
    as+=("$a") bs+=("$b") ratios+=("$a $b")
  done
  printf '%s\n' "${ratios[@]}" | python3 -c "
import statistics, sys
pairs = [tuple(map(int, line.split())) for line in sys.stdin]
a = [p[0] / 1e6 for p in pairs]; b = [p[1] / 1e6 for p in pairs]
r = [p[1] / p[0] for p in pairs]
print(f'$1: plug-in {statistics.median(a):.3f} s, xmlwf -r {statistics.median(b):.3f} s, '
      f'xmlwf -r / plug-in {statistics.median(r):.2f} (min {min(r):.2f}, max {max(r):.2f}), {len(r)} pairs')"
}

compare generated "$(generate generated)"
compare dense "$(generate dense --dense)"
compare "dense real" "$(dense_real)"
