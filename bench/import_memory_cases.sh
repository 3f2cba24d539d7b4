#!/usr/bin/env bash
# The import's memory on the files that try its bound hardest, natively and
# through the real pdgpx.dll under Wine:
#  - name-wrapped: a <name> around one segment of 1.5 million points;
#  - late-attributes: an outer trkpt around one segment of 3 million points,
#    its lat and lon after a '<' in attribute text (the text of an element
#    inside it, ended by an end tag, whose rest is the track point's), so
#    that its attributes come after it was entered;
#  - plain-100mb: scripts/gen_gpx.py --megabytes 100 (four segments);
#  - long-segment: one segment of 1.8 million points;
#  - ele-around-points: one segment of 1 million track points, each inside
#    an ele of its own whose text comes before and after it;
#  - long-name: a waypoint whose name is 50 million characters;
# and the files whose open elements once held more than the walk can use:
#  - nested-open: <gpx> and 5 million nested <a>, never ended (refused at
#    its end: the peak is that of the read); nested-open-40m: 40 million;
#  - nested-attributes: 400 nested open trkpt, 20000 attributes each;
#  - late-attribute-sets: one trkpt receiving 2.2 million attribute sets,
#    each after a '<' in its attribute text (an element <y opened and ended
#    there);
#  - nested-ele: 500 nested ele, each with 100000 characters of own text (a
#    number and then words); nested-ele-digits: the same, each text one
#    number of 100000 digits;
#  - name-400m: a waypoint whose name is 400 million characters, from a
#    gzip file of about 400 KB, read through the host's gzip input (natively
#    gpx-import, the whole process's peak, instead of import_memory).
# For each: import_memory (the plug-in alone with counting core functions:
# its own peak, and the vertices it made), the native gpx-import (the whole
# process's peak, the host's survey included), and gpx-import.exe under Wine
# saving DXF (the whole 32-bit process's peak, the stand-in core's drawing
# included, and the vertices it printed).
#
#   bench/import_memory_cases.sh [CASE...]      (default all)
# Environment: BUILD (default build/native; another checkout's tree measures
# that version with the same files), WORK (the generated files, default
# build/native/bench-memory of this checkout, kept for the next run),
# WINE (default 1; 0: native only), WINEPREFIX (default BUILD's test prefix).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/native}
work=${WORK:-$root/build/native/bench-memory}
wine=${WINE:-1}
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
export WINEDEBUG=-all
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(name-wrapped late-attributes plain-100mb long-segment ele-around-points
                                 long-name nested-open nested-open-40m nested-attributes
                                 late-attribute-sets nested-ele nested-ele-digits name-400m)
for program in "$build/bin/import_memory" /usr/bin/time; do
  [ -x "$program" ] || { echo "missing $program: build the native tree first" >&2; exit 2; }
done
mkdir -p "$work"

# generate CASE: the case's file, made once (gen_gpx.py writes the same bytes
# for the same options; the wrappers are put around its one segment).
generate() {
  local file=$work/$1.gpx
  [ "$1" = name-400m ] && file=$work/$1.gpx.gz
  if [ ! -s "$file" ]; then
    local gen=(python3 "$root/scripts/gen_gpx.py" --waypoints 0)
    case $1 in
      name-wrapped)
        "${gen[@]}" --points 1500000 --segments 1 |
          sed -e 's|<trkseg>|<name>around<trkseg>|' -e 's|</trkseg>|</trkseg></name>|' >"$file.part" ;;
      late-attributes)
        "${gen[@]}" --points 3000000 --segments 1 |
          sed -e "s|<trkseg>|<trkseg><trkpt><x a='1' </x> lat=\"46.51\" lon=\"7.90\"><trkseg>|" \
              -e "s|</trkseg>|</trkseg></trkpt><trkpt lat=\"46.50\" lon=\"7.90\"/></trkseg>|" \
              >"$file.part" ;;
      plain-100mb) "${gen[@]}" --megabytes 100 -o "$file.part" ;;
      long-segment) "${gen[@]}" --points 1800000 --segments 1 -o "$file.part" ;;
      ele-around-points)
        python3 - "$file.part" <<'PY'
import sys
with open(sys.argv[1], "w", encoding="ascii") as f:
    f.write("<gpx><trk><trkseg>\n")
    for i in range(1000000):
        f.write('<ele>%d<trkpt lat="%.7f" lon="%.7f"/>.5</ele>\n'
                % (400 + i % 900, 47 + i * 1e-6, 8 + i * 1.3e-6))
    f.write("</trkseg></trk></gpx>\n")
PY
        ;;
      long-name)
        python3 - "$file.part" <<'PY'
import sys
with open(sys.argv[1], "w", encoding="ascii") as f:
    f.write('<gpx><wpt lat="47.1" lon="8.1"><name>')
    for _ in range(50):
        f.write("n" * 1000000)
    f.write("</name></wpt></gpx>\n")
PY
        ;;
      nested-open | nested-open-40m)
        python3 - "$file.part" "${1#nested-open}" <<'PY'
import sys
depth = 40000000 if sys.argv[2] == "-40m" else 5000000
with open(sys.argv[1], "w", encoding="ascii") as f:
    f.write("<gpx>")
    for _ in range(depth // 1000000):
        f.write("<a>" * 1000000)
PY
        ;;
      nested-attributes)
        python3 - "$file.part" <<'PY'
import sys
attributes = "".join(' a%05d="1"' % k for k in range(20000))
with open(sys.argv[1], "w", encoding="ascii") as f:
    f.write("<gpx><trk><trkseg>\n")
    for i in range(400):
        f.write('<trkpt lat="%.4f" lon="8.5"%s>\n' % (47 + i * 1e-4, attributes))
    f.write("</trkpt>" * 400 + "</trkseg></trk></gpx>\n")
PY
        ;;
      late-attribute-sets)
        python3 - "$file.part" <<'PY'
import sys
with open(sys.argv[1], "w", encoding="ascii") as f:
    f.write('<gpx><trk><trkseg><trkpt lat="46.5" lon="7.9"/><trkpt ')
    for _ in range(22):
        f.write('<y </y> lat="46.6" lon="7.8">' * 100000)
    f.write("</trkpt></trkseg></trk></gpx>\n")
PY
        ;;
      nested-ele | nested-ele-digits)
        python3 - "$file.part" "$1" <<'PY'
import sys
digits = sys.argv[2] == "nested-ele-digits"
text = "1" + "2" * 99999 if digits else "12.5 " + "metres " * 14285
with open(sys.argv[1], "w", encoding="ascii") as f:
    f.write('<gpx><trk><trkseg><trkpt lat="46.5" lon="7.9"/><trkpt lat="46.6" lon="7.8">')
    for _ in range(500):
        f.write("<ele>" + text)
    f.write("</ele>" * 500 + "</trkpt></trkseg></trk></gpx>\n")
PY
        ;;
      name-400m)
        python3 - "$file.part" <<'PY'
import gzip, sys
with gzip.GzipFile(sys.argv[1], "wb", compresslevel=9, mtime=0) as f:
    f.write(b'<gpx><wpt lat="47.1" lon="8.1"><name>')
    block = b"n" * 1000000
    for _ in range(400):
        f.write(block)
    f.write(b"</name></wpt></gpx>\n")
PY
        ;;
      *) echo "unknown case $1" >&2; exit 2 ;;
    esac
    mv "$file.part" "$file"
  fi
  echo "$file"
}

for name in "${cases[@]}"; do
  file=$(generate "$name")
  if [ "$name" = name-400m ]; then
    # Through the host's gzip input: the whole native process.
    echo "== $name: $(stat -c %s "$file") bytes of gzip"
    /usr/bin/time -f '%e %M' -o "$work/last.time" "$build/bin/gpx-import" -o "$work/$name.dxf" \
        "$file" >"$work/last.out" 2>&1 || true
    read -r wall peak < <(tail -n 1 "$work/last.time")
    printf 'gpx-import (native): %s s, process peak %.1f MB; %s\n' "$wall" \
        "$(echo "$peak" | awk '{ print $1 * 1024 / 1e6 }')" "$(tail -n 1 "$work/last.out" | cut -c 1-160)"
    rm -f "$work/$name.dxf"
  else
    echo "== $name: $(stat -c %s "$file") bytes, $(grep -c '<trkpt' "$file") track points"
    "$build/bin/import_memory" "$file" || echo "(import_memory: the import failed)"
    # The whole host: its survey of the same bytes, the stand-in core's
    # drawing and the save included.
    /usr/bin/time -f '%e %M' -o "$work/last.time" "$build/bin/gpx-import" -o "$work/$name.dxf" \
        "$file" >"$work/last.out" 2>&1 || true
    read -r wall peak < <(tail -n 1 "$work/last.time")
    printf 'gpx-import (native): %s s, process peak %.1f MB; %s\n' "$wall" \
        "$(echo "$peak" | awk '{ print $1 * 1024 / 1e6 }')" "$(tail -n 1 "$work/last.out" | cut -c 1-160)"
    rm -f "$work/$name.dxf"
  fi
  if [ "$wine" = 1 ] && [ -e "$build/win32/bin/gpx-import.exe" ]; then
    out=$work/$name.dxf
    /usr/bin/time -f '%e %M' -o "$work/last.time" "$root/tests/wine/wine-run.sh" \
        "$build/win32/bin/gpx-import.exe" -o "$(winepath -w "$out" 2>/dev/null)" \
        "$(winepath -w "$file" 2>/dev/null)" >"$work/last.out" 2>&1 || true
    read -r wall peak < <(tail -n 1 "$work/last.time")
    drawn=$(sed -n 's/.* \([0-9]*\) vertices.*/\1/p' "$work/last.out" | head -1)
    printf 'gpx-import.exe under Wine: %s s, process peak %.1f MB, %s vertices; %s\n' "$wall" \
        "$(echo "$peak" | awk '{ print $1 * 1024 / 1e6 }')" "${drawn:-no}" \
        "$(tail -n 1 "$work/last.out" | cut -c 1-160)"
    rm -f "$out"
  fi
done
