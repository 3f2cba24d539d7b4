#!/usr/bin/env bash
# Renders the example's drawing as other programs show it, into PNGs:
#   docs/example-dxf.png  the DXF printed by LibreCAD (librecad dxf2pdf),
#                         rasterised by pdftoppm;
#   docs/example-svg.png  the SVG in headless Chromium.
# Needs librecad, chromium and poppler-utils (not part of the test set-up):
#   apt-get install librecad chromium poppler-utils
# Usage: scripts/render-example.sh [GPX] [OUTDIR]  (default: the example, docs/)
set -euo pipefail
cd "$(dirname "$0")/.."
gpx="${1:-examples/example.gpx}"
out="${2:-docs}"
host=build/example/bin/gpx-import
[ -x "$host" ] || host=build/native/bin/gpx-import
name="$(basename "${gpx%.*}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

"$host" "$gpx" -o "$work/$name.dxf" -o "$work/$name.svg"

# LibreCAD 2.2's dxf2pdf takes its paper size in drawing units: a drawing
# declared in metres ($INSUNITS 6) comes out on a page a thousand times too
# large and off its fit. The print is made from a copy declared in
# millimetres; everything else is the file as written.
python3 - "$work/$name.dxf" "$work/print.dxf" <<'PY'
import sys
text = open(sys.argv[1], "rb").read()
metres = b"$INSUNITS\r\n 70\r\n6\r\n"
assert metres in text, "the drawing does not declare metres"
open(sys.argv[2], "wb").write(text.replace(metres, b"$INSUNITS\r\n 70\r\n4\r\n"))
PY
QT_QPA_PLATFORM=offscreen librecad dxf2pdf -a -p 297x210 -t "$work" "$work/print.dxf" \
  > "$work/librecad.log" 2>&1
pdftoppm -r 120 -png -singlefile "$work/print.pdf" "$out/$name-dxf"

chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
  --window-size="$(python3 - "$work/$name.svg" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(f"{round(float(root.get('width')))},{round(float(root.get('height')))}")
PY
)" --screenshot="$out/$name-svg.png" "file://$(realpath "$work/$name.svg")" \
  > "$work/chromium.log" 2>&1
echo "Wrote $out/$name-dxf.png and $out/$name-svg.png"
