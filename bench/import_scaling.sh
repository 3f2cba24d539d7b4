#!/usr/bin/env bash
# Time and memory of the import against file size, natively and through the
# real pdgpx.dll under Wine.
#
# For each size (MB) a generated track file (scripts/gen_gpx.py, segments of
# 20000 points, so that every point is drawn) is imported
#  - by import_memory: the plug-in alone, with counting core functions, one
#    import per process: seconds and the plug-in's own peak memory per byte
#    of the file (the streaming import, and with WHOLE_TREE=1 the whole-tree
#    import beside it);
#  - by gpx-import into the stand-in core, written as DXF, natively and, for
#    sizes of WINE_FROM MB and more, as gpx-import.exe under Wine (a 32-bit
#    process): wall seconds, peak memory of the process, and whether the
#    drawing holds every track point of the file.
# At 100 MB a dense file (no indentation) is measured too.
#
#   bench/import_scaling.sh [SIZE_MB...]        (default 10 100 300 1000)
# Environment: BUILD (default build/native), WORK (generated files, default
# $BUILD/bench-scaling, kept for the next run), WINE_FROM (default 500;
# 0: no Wine runs), WHOLE_TREE (default 0), WINEPREFIX (default the test prefix).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/native}
work=${WORK:-$build/bench-scaling}
wine_from=${WINE_FROM:-500}
whole_tree=${WHOLE_TREE:-0}
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 100 300 1000)
for program in "$build/bin/import_memory" "$build/bin/gpx-import" /usr/bin/time; do
  [ -x "$program" ] || { echo "missing $program: build the native tree first" >&2; exit 2; }
done
mkdir -p "$work"

# generate NAME SIZE [--dense]: the file, made once.
generate() {
  local file=$work/$1.gpx
  if [ ! -s "$file" ]; then
    python3 "$root/scripts/gen_gpx.py" --megabytes "$2" --segment-points 20000 ${3:-} -o "$file.part"
    mv "$file.part" "$file"
  fi
  echo "$file"
}

# timed COMMAND...: "<wall seconds> <peak MB>" of the process, its output in $work/last.out.
timed() {
  /usr/bin/time -f '%e %M' -o "$work/last.time" "$@" >"$work/last.out" 2>&1 || {
    echo "failed: $*" >&2
    cat "$work/last.out" >&2
    return 1
  }
  awk '{ printf "%s %.1f", $1, $2 / 1024 }' "$work/last.time"
}

# drawn: the vertex count gpx-import printed; imported: its import time.
drawn() { sed -n 's/.* \([0-9]*\) vertices.*/\1/p' "$work/last.out" | head -1; }
imported() { sed -n 's/.*, import \([0-9.]* m*s\),.*/\1/p' "$work/last.out" | head -1; }

measure() {
  local name=$1 file=$2 size=$3
  local bytes points
  bytes=$(stat -c %s "$file")
  points=$(grep -c '<trkpt' "$file")
  echo "== $name: $bytes bytes, $points track points"
  "$build/bin/import_memory" "$file"
  if [ "$whole_tree" = 1 ]; then "$build/bin/import_memory" --whole-tree "$file"; fi
  local out=$work/out.dxf
  read -r wall peak <<<"$(timed "$build/bin/gpx-import" -o "$out" "$file")"
  echo "gpx-import native: $wall s (import $(imported)), process peak $peak MB, drawn $(drawn) of $points vertices"
  if [ "$wine_from" != 0 ] && [ "$size" -ge "$wine_from" ] && [ -e "$build/win32/bin/gpx-import.exe" ]; then
    local winfile winout
    winfile=$(winepath -w "$file" 2>/dev/null)
    winout=$(winepath -w "$out" 2>/dev/null)
    read -r wall peak <<<"$(cd "$build/win32/bin" && timed "$root/tests/wine/wine-run.sh" gpx-import.exe -o "$winout" "$winfile")"
    echo "gpx-import.exe under Wine: $wall s (import $(imported)), process peak $peak MB, drawn $(drawn) of $points vertices"
  fi
  rm -f "$out"
}

for size in "${sizes[@]}"; do
  measure "generated ${size} MB" "$(generate "gen-$size" "$size")" "$size"
  if [ "$size" = 100 ]; then
    measure "dense ${size} MB" "$(generate "dense-$size" "$size" --dense)" "$size"
  fi
done
