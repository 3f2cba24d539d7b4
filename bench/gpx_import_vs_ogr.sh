#!/usr/bin/env bash
# Times gpx-import against GDAL's ogr2ogr on the same GPX file of about
# 100 MB (scripts/gen_gpx.py: a track in the Alps, UTM zone 32), both writing
# DXF in UTM zone 32 coordinates, one run each, and against pugixml_anchor
# (bench/pugixml_anchor.cpp: pugixml's parse, the same projection, the same
# stand-in core and DXF writer), which writes the same bytes:
#
#   ogr2ogr -f DXF -t_srs EPSG:32632 out.dxf FILE tracks
#   gpx-import FILE -o out.dxf
#   pugixml_anchor FILE out.dxf
#
# and reports their throughput in MB/s, and gpx-import's peak memory
# (/usr/bin/time -v, "Maximum resident set size") per byte of the file.
# With REPS=n each program runs n times, in turn, and the fastest run of
# each counts (shared machines vary a lot from one run to the next).
#
#   [REPS=n] bench/gpx_import_vs_ogr.sh [BUILD_DIR [SIZE_MB]]   (default build/native, 100)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
size_mb=${2:-100}
reps=${REPS:-1}
host=$build/bin/gpx-import
anchor=$build/bin/pugixml_anchor
for tool in "$host" "$anchor" ogr2ogr /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gpx=$work/big.gpx
# Points for the size asked, from the bytes that 10000 more points take; in
# segments of at most 40000 points, below the plug-in's 50000 vertices per
# polyline, so that both programs make one line of every segment.
python3 scripts/gen_gpx.py --points 10000 --segments 1 -o "$work/a.gpx"
python3 scripts/gen_gpx.py --points 20000 --segments 1 -o "$work/b.gpx"
per_point=$(( ($(stat -c %s "$work/b.gpx") - $(stat -c %s "$work/a.gpx")) / 10000 ))
points=$(( size_mb * 1000000 / per_point ))
python3 scripts/gen_gpx.py --points "$points" --segments $(( points / 40000 + 1 )) \
    --waypoints 200 -o "$gpx"
bytes=$(stat -c %s "$gpx")
cat "$gpx" >/dev/null  # both runs read it from the page cache

# run NAME COMMAND...: wall seconds and peak resident kilobytes, from time -v.
run() {
  local name=$1
  shift
  /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.out" 2>&1 || {
    echo "$name failed:" >&2
    cat "$work/$name.out" >&2
    exit 1
  }
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
    n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' \
    "$work/$name.time")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/$name.time")
  echo "$wall $rss"
}

# best OLD_SECONDS OLD_KB NEW_SECONDS NEW_KB: the faster run and its memory.
best() {
  if [ -z "$1" ] || awk -v a="$3" -v b="$1" 'BEGIN { exit !(a < b) }'; then
    echo "$3 $4"
  else
    echo "$1 $2"
  fi
}
ogr_s= ogr_kb= ours_s= ours_kb= anchor_s= anchor_kb=
for _ in $(seq "$reps"); do
  rm -f "$work/ogr.dxf" "$work/ours.dxf" "$work/anchor.dxf"
  read -r s kb < <(run ogr2ogr ogr2ogr -f DXF -t_srs EPSG:32632 "$work/ogr.dxf" "$gpx" tracks)
  read -r ogr_s ogr_kb < <(best "$ogr_s" "$ogr_kb" "$s" "$kb")
  read -r s kb < <(run gpx-import "$host" "$gpx" -o "$work/ours.dxf")
  read -r ours_s ours_kb < <(best "$ours_s" "$ours_kb" "$s" "$kb")
  read -r s kb < <(run pugixml_anchor "$anchor" "$gpx" "$work/anchor.dxf")
  read -r anchor_s anchor_kb < <(best "$anchor_s" "$anchor_kb" "$s" "$kb")
done
cmp -s "$work/ours.dxf" "$work/anchor.dxf" || echo "note: gpx-import and pugixml_anchor wrote different DXF"

awk -v bytes="$bytes" -v reps="$reps" -v ogr_s="$ogr_s" -v ogr_kb="$ogr_kb" -v ours_s="$ours_s" \
    -v ours_kb="$ours_kb" -v anchor_s="$anchor_s" -v anchor_kb="$anchor_kb" \
    -v dxf="$(stat -c %s "$work/ours.dxf")" 'BEGIN {
  mb = bytes / 1e6
  printf "input: %.1f MB of GPX; the fastest of %d runs each\n", mb, reps
  printf "%-12s %8s %10s %12s\n", "", "seconds", "MB/s", "peak RSS MB"
  printf "%-12s %8.2f %10.1f %12.1f\n", "ogr2ogr", ogr_s, mb / ogr_s, ogr_kb / 1024
  printf "%-12s %8.2f %10.1f %12.1f\n", "gpx-import", ours_s, mb / ours_s, ours_kb / 1024
  printf "%-12s %8.2f %10.1f %12.1f\n", "pugixml", anchor_s, mb / anchor_s, anchor_kb / 1024
  printf "gpx-import is %.1fx as fast as ogr2ogr (target: at least 5x)\n", ogr_s / ours_s
  printf "gpx-import is %.2fx as fast as the pugixml converter (target: at least 1x)\n", anchor_s / ours_s
  printf "gpx-import peak memory, the stand-in core'"'"'s drawing included: %.2f bytes per byte of file\n",
         ours_kb * 1024 / bytes
  printf "gpx-import wrote %.1f MB of DXF\n", dxf / 1e6
}'
sed -n '1p' "$work/gpx-import.out"
