#!/usr/bin/env bash
# Prints a DXF that gpx-import wrote to a PDF with LibreCAD: one landscape
# page (A4 unless -p says otherwise) with margins, the whole drawing and its
# labels inside a frame, at a round scale 1:N that fits (or -s N), with a
# title line naming the file, the coordinate system and the scale.
# The print is made from a copy moved to a local origin and declared in
# millimetres (scripts/print_copy.py says why); the DXF itself is untouched.
#
# Usage: scripts/print-dxf.sh [-p WxH] [-m MM] [-s N] DRAWING.dxf [OUT.pdf]
#   -p WxH  page size in millimetres, width first (default 297x210: A4
#           landscape; 420x297 is A3)
#   -m MM   margin on every side in millimetres (default 15)
#   -s N    print at 1:N (fails if the drawing does not fit the page)
# OUT.pdf defaults to DRAWING.pdf beside the drawing.
# Needs librecad (Debian package librecad) and python3; no display (it runs
# LibreCAD with QT_QPA_PLATFORM=offscreen).
set -euo pipefail

page=297x210
margin=15
scale=()
while getopts "p:m:s:h" option; do
  case "$option" in
    p) page="$OPTARG" ;;
    m) margin="$OPTARG" ;;
    s) scale=(--scale "$OPTARG") ;;
    *) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 [-p WxH] [-m MM] [-s N] DRAWING.dxf [OUT.pdf]" >&2
  exit 2
fi
drawing="$1"
out="${2:-${drawing%.*}.pdf}"
command -v librecad > /dev/null || { echo "$0: librecad is not installed" >&2; exit 3; }
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The copy keeps the drawing's name, which its title shows.
name="$(basename "${drawing%.*}")"
copy="$(python3 "$here/print_copy.py" "$drawing" "$work/$name.dxf" --page "$page" \
  --margin "$margin" "${scale[@]}")"
read -r factor frame_w frame_h ratio <<< "$copy"
QT_QPA_PLATFORM=offscreen librecad dxf2pdf -s "$factor" -c \
  -f "$margin,$margin,$margin,$margin" -t "$work/pdf" "$work/$name.dxf" \
  > "$work/librecad.log" 2>&1 || true
if [ ! -s "$work/pdf/$name.pdf" ]; then
  echo "$0: LibreCAD made no PDF of $drawing:" >&2
  cat "$work/librecad.log" >&2
  exit 1
fi
mv "$work/pdf/$name.pdf" "$out"
echo "$out: $drawing at $ratio, frame $frame_w x $frame_h mm on a page of $page mm"
