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
#
# With PAIRS=N it then runs N rounds in turn instead, each the native import
# (best of REPS) followed by the driver with fake core functions and
# PdPlug_Import with the stand-in core under Wine (each best of REPS), takes
# the ratios native time / Wine time round by round, and prints every round
# and the medians; the native import through the stand-in core
# (BM_ImportThroughStandin) is the counterpart of PdPlug_Import there. PIN=CPU
# runs every program pinned to that processor (taskset).
#
# Both sides measure the same thing: the best of REPS single imports in one
# process (Google Benchmark's repetitions of one iteration each natively, the
# timing program's own repetitions under Wine), the first one paying for
# memory touched afresh on both. All Wine runs share one wineserver, kept
# alive for the whole script and started before the first timing: otherwise
# a run may find none and start one with the prefix's services (about a
# second more of the run's time), so that runs differ in what goes on beside
# them.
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
rounds=$(mktemp)
keeper_input=$(mktemp -u)
keeper=""
cleanup() {
  if [ -n "$keeper" ]; then
    kill "$keeper" 2>/dev/null || true
    wait "$keeper" 2>/dev/null || true
  fi
  exec 3>&-
  rm -f "$json" "$json.log" "$rounds" "$keeper_input"
}
trap cleanup EXIT
winfile=$(winepath -w "$file" 2>/dev/null)

# A Wine program waiting for input that never comes holds the wineserver (and
# with it the prefix's services) for the whole script; it is not pinned.
mkfifo "$keeper_input"
"$root/tests/wine/wine-run.sh" cmd.exe /c pause <"$keeper_input" >/dev/null 2>&1 &
keeper=$!
exec 3>"$keeper_input"
# An untimed run: the services are up, the file and the programs are cached.
"$root/tests/wine/wine-run.sh" "$winbin/import_timing.exe" "$winfile" 1 --fake >/dev/null

if [ "${PAIRS:-0}" -eq 0 ]; then
PDGPX_BENCH_GPX="$file" "$build/bin/import_bench" \
  --benchmark_filter='^BM_(Import|ExpatBareParse)/' --benchmark_repetitions="$reps" \
  --benchmark_min_time=0 --benchmark_out="$json" --benchmark_out_format=json >"$json.log" 2>&1 ||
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
print('wine/native: %.2f (PdPlug_Import, stand-in core), %.2f (driver, fake core); target >= 0.85'
      % (plugin / native, driver / native))" "$native_import" "$(rate "$plugin")" "$(rate "$driver")"
exit 0
fi

# Paired rounds: the machine's speed drifts, so only ratios taken within a
# round, native and Wine right after each other, are compared.
pin=""
[ -n "${PIN:-}" ] && pin="taskset -c $PIN"
native_seconds() {
  PDGPX_BENCH_GPX="$file" $pin "$build/bin/import_bench" \
    --benchmark_filter="^$1/" --benchmark_repetitions="$reps" --benchmark_min_time=0 \
    --benchmark_out="$json" --benchmark_out_format=json >"$json.log" 2>&1 ||
    { cat "$json.log" >&2; exit 1; }
  python3 - "$json" "$1" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
times = [r["real_time"] for r in runs
         if r["name"].startswith(sys.argv[2] + "/") and r.get("run_type") == "iteration"]
print("%.4f" % (min(times) / 1000.0))
PY
}
wine_seconds() {
  $pin "$root/tests/wine/wine-run.sh" "$winbin/import_timing.exe" "$winfile" "$reps" "$@" |
    sed -n 's/^[^:]*: \([0-9.]*\) s,.*/\1/p'
}
echo "paired rounds${PIN:+, pinned to CPU $PIN}: native s, standin-native s, driver s, PdPlug_Import s;" \
  "ratios native/driver, native/PdPlug_Import, standin-native/PdPlug_Import"
round=0
while [ "$round" -lt "$PAIRS" ]; do
  round=$((round + 1))
  n=$(native_seconds BM_Import)
  d=$(wine_seconds --fake)
  s=$(native_seconds BM_ImportThroughStandin)
  p=$(wine_seconds)
  echo "$n $s $d $p" >>"$rounds"
  python3 -c "
import sys
n, s, d, p = map(float, sys.argv[1:])
print('round %s: %.4f %.4f %.4f %.4f; %.3f %.3f %.3f' % ('$round', n, s, d, p, n / d, n / p, s / p))
" "$n" "$s" "$d" "$p"
done
python3 - "$rounds" <<'PY'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
def median(values): return statistics.median(values)
print("medians of %d rounds: native/driver %.3f, native/PdPlug_Import %.3f, "
      "standin-native/PdPlug_Import %.3f" % (
          len(rows), median([n / d for n, s, d, p in rows]),
          median([n / p for n, s, d, p in rows]), median([s / p for n, s, d, p in rows])))
# Noise from other work only adds time: the best of each column is a second
# estimate, less moved by a busy machine than single rounds are.
best = [min(column) for column in zip(*rows)]
print("best of each: native %.3f s, standin-native %.3f s, driver %.3f s, PdPlug_Import %.3f s; "
      "native/driver %.3f, native/PdPlug_Import %.3f, standin-native/PdPlug_Import %.3f" % (
          *best, best[0] / best[2], best[0] / best[3], best[1] / best[3]))
PY
