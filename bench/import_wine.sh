#!/bin/sh
# Times the import of a large generated track file natively (bench/import_bench,
# fake core functions) and under Wine (the 32-bit plug-in through PdPlug_Import
# with the stand-in Pandrel.dll, the same import code linked into the timing
# program, the driver alone with fake core functions, the reading alone and the
# walk alone), and prints the figures and the Wine/native ratio.
#
#   bench/import_wine.sh [gpx file]
#
# Environment: BUILD (the native tree, default build/native), WINBIN (the
# Windows programs, default $BUILD/win32/bin), REPS (default 3),
# WINEPREFIX (default the native tree's test prefix).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/native}
winbin=${WINBIN:-$build/win32/bin}
reps=${REPS:-3}
file=${1:-$build/bench/import-bench-1m.gpx}
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"

for program in "$build/bin/import_bench" "$winbin/import_timing.exe" "$winbin/pdgpx.dll" \
               "$winbin/Pandrel.dll"; do
  [ -e "$program" ] || { echo "missing $program: build the native tree first" >&2; exit 2; }
done
if [ ! -s "$file" ]; then
  mkdir -p "$(dirname "$file")"
  "$build/bin/import_bench" --write-track="$file"
fi
file=$(cd "$(dirname "$file")" && pwd)/$(basename "$file")

json=$(mktemp)
trap 'rm -f "$json" "$json.log"' EXIT
PDGPX_BENCH_GPX="$file" "$build/bin/import_bench" \
  --benchmark_filter='^BM_(Import|ExpatBareParse)/' --benchmark_repetitions="$reps" \
  --benchmark_out="$json" --benchmark_out_format=json >"$json.log" 2>&1 ||
  { cat "$json.log" >&2; exit 1; }
native=$(python3 - "$json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
def best(name):
    rates = [r["bytes_per_second"] for r in runs
             if r["name"].startswith(name + "/") and r.get("run_type") == "iteration"]
    return max(rates) / 2**20
print("%.1f %.1f" % (best("BM_Import"), best("BM_ExpatBareParse")))
PY
)
native_import=${native% *}
native_expat=${native#* }
echo "native ImportGpxFile, fake core: $native_import MB/s (expat bare parse: $native_expat MB/s)"

winfile=$(winepath -w "$file" 2>/dev/null)
plugin=$("$root/tests/wine/wine-run.sh" "$winbin/import_timing.exe" "$winfile" "$reps")
echo "wine $plugin"
linked=$("$root/tests/wine/wine-run.sh" "$winbin/import_timing.exe" "$winfile" "$reps" --linked)
echo "wine $linked"
driver=$("$root/tests/wine/wine-run.sh" "$winbin/import_timing.exe" "$winfile" "$reps" --fake)
echo "wine $driver"
reading=$("$root/tests/wine/wine-run.sh" "$winbin/import_timing.exe" "$winfile" "$reps" --read)
echo "wine $reading"
walking=$("$root/tests/wine/wine-run.sh" "$winbin/import_timing.exe" "$winfile" "$reps" --walk)
echo "wine $walking"

rate() { echo "$1" | sed -n 's/.* \([0-9.]*\) MB\/s.*/\1/p'; }
python3 -c "
import sys
native, plugin, driver = map(float, sys.argv[1:])
print('wine/native: %.2f (PdPlug_Import, stand-in core), %.2f (driver, fake core); target >= 0.6'
      % (plugin / native, driver / native))" "$native_import" "$(rate "$plugin")" "$(rate "$driver")"
