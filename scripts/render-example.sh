#!/usr/bin/env bash
# Renders the example's drawing as other programs show it, into PNGs:
#   docs/example-dxf.png  the DXF printed by scripts/print-dxf.sh (LibreCAD's
#                         dxf2pdf), rasterised by pdftoppm;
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

# The print as scripts/print-dxf.sh makes it: a landscape A4 page with
# margins, the drawing framed at a round scale.
scripts/print-dxf.sh "$work/$name.dxf" "$work/print.pdf" > /dev/null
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
