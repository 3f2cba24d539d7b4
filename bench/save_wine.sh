#!/bin/sh
# Times gpx-import's import and save of one GPX file as DXF, natively and
# the 32-bit Windows build under Wine, run after run in turn, and prints the
# medians: milliseconds per MiB of DXF for the save, and the save's time
# over the import's (each run's own ratio, then their median).
#
#   bench/save_wine.sh <file.gpx> [runs]
#
# Environment: BUILD (the native tree, default build/native), WINBIN (the
# Windows programs, default $BUILD/win32/bin), PIN (a processor list for
# taskset, e.g. 3; default none), WINEPREFIX (default the native tree's test
# prefix), OUT (the folder for the DXF files, default a temporary one on the
# same disk as the input).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/native}
winbin=${WINBIN:-$build/win32/bin}
file=${1:?usage: bench/save_wine.sh <file.gpx> [runs]}
runs=${2:-5}
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
export WINEDEBUG=-all
file=$(cd "$(dirname "$file")" && pwd)/$(basename "$file")
out=${OUT:-$(mktemp -d "$(dirname "$file")/save-wine.XXXXXX")}
pin=""
[ -n "${PIN:-}" ] && pin="taskset -c $PIN"

log=$(mktemp)
trap 'rm -f "$log" "$out/native.dxf" "$out/windows.dxf"; [ -n "${OUT:-}" ] || rmdir "$out"' EXIT
i=0
while [ "$i" -lt "$runs" ]; do
  # One line each: "... import 123.4 ms, save 56.7 ms; wrote ..."
  echo "native $($pin "$build/bin/gpx-import" -o "$out/native.dxf" "$file")" >>"$log"
  echo "windows $($pin "$root/tests/wine/wine-run.sh" "$winbin/gpx-import.exe" \
      -o "$(winepath -w "$out/windows.dxf" 2>/dev/null)" "$(winepath -w "$file" 2>/dev/null)")" >>"$log"
  i=$((i + 1))
done
cmp -s "$out/native.dxf" "$out/windows.dxf" || { echo "the two builds wrote different DXF files" >&2; exit 1; }
bytes=$(stat -c %s "$out/native.dxf")

python3 - "$log" "$bytes" <<'PY'
import re, statistics, sys
lines = open(sys.argv[1]).read().splitlines()
mib = int(sys.argv[2]) / 2**20
def ms(text, what):
    m = re.search(what + r" ([0-9.]+) (ms|s)", text)
    return float(m.group(1)) * (1000 if m.group(2) == "s" else 1)
for build in ("native", "windows"):
    rows = [l for l in lines if l.startswith(build + " ")]
    imports = [ms(l, "import") for l in rows]
    saves = [ms(l, "save") for l in rows]
    ratios = [s / i for s, i in zip(saves, imports)]
    print("%-7s import median %.1f ms, save median %.1f ms (%.2f ms/MiB of %.1f MiB), "
          "save/import median %.2f (min %.2f, max %.2f), %d runs"
          % (build, statistics.median(imports), statistics.median(saves),
             statistics.median(saves) / mib, mib, statistics.median(ratios), min(ratios),
             max(ratios), len(rows)))
PY
