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
# same disk as the input), VS (another native tree, e.g. a checkout of the
# commit before a change: its two programs run in the same turns, after
# ours, and each save is also given over the same run's save of VS's
# build).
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
trap 'rm -f "$log" "$out/native.dxf" "$out/windows.dxf" "$out/vs-native.dxf" "$out/vs-windows.dxf"
      [ -n "${OUT:-}" ] || rmdir "$out"' EXIT
# One line each: "... import 123.4 ms, save 56.7 ms; wrote ..."
# printf, not echo: the Windows names' backslashes stay as they are (the
# shell's echo turns \f in Z:\tmp\fig into a form feed, a line break to
# the reader below).
run_pair() {  # TAG NATIVE-TREE WINDOWS-BIN
  printf '%snative %s\n' "$1" "$($pin "$2/bin/gpx-import" -o "$out/${1}native.dxf" "$file")" >>"$log"
  printf '%swindows %s\n' "$1" "$($pin "$root/tests/wine/wine-run.sh" "$3/gpx-import.exe" \
      -o "$(winepath -w "$out/${1}windows.dxf" 2>/dev/null)" "$(winepath -w "$file" 2>/dev/null)")" >>"$log"
}
i=0
while [ "$i" -lt "$runs" ]; do
  run_pair "" "$build" "$winbin"
  [ -n "${VS:-}" ] && run_pair "vs-" "$VS" "$VS/win32/bin"
  i=$((i + 1))
done
cmp -s "$out/native.dxf" "$out/windows.dxf" || { echo "the two builds wrote different DXF files" >&2; exit 1; }
if [ -n "${VS:-}" ] && ! cmp -s "$out/native.dxf" "$out/vs-native.dxf"; then
  echo "note: VS's build wrote other DXF bytes" >&2
fi
bytes=$(stat -c %s "$out/native.dxf")

python3 - "$log" "$bytes" <<'PY'
import re, statistics, sys
lines = open(sys.argv[1]).read().splitlines()
mib = int(sys.argv[2]) / 2**20
def ms(text, what):
    m = re.search(what + r" ([0-9.]+) (ms|s)", text)
    return float(m.group(1)) * (1000 if m.group(2) == "s" else 1)
def saves_of(tag):
    return [ms(l, "save") for l in lines if l.startswith(tag + " ")]
for build in ("native", "windows", "vs-native", "vs-windows"):
    rows = [l for l in lines if l.startswith(build + " ")]
    if not rows:
        continue
    imports = [ms(l, "import") for l in rows]
    saves = [ms(l, "save") for l in rows]
    ratios = [s / i for s, i in zip(saves, imports)]
    print("%-10s import median %.1f ms, save median %.1f ms (%.2f ms/MiB of %.1f MiB), "
          "save/import median %.2f (min %.2f, max %.2f), %d runs"
          % (build, statistics.median(imports), statistics.median(saves),
             statistics.median(saves) / mib, mib, statistics.median(ratios), min(ratios),
             max(ratios), len(rows)))
for build in ("native", "windows"):
    ours, theirs = saves_of(build), saves_of("vs-" + build)
    if theirs:
        pairs = [a / b for a, b in zip(ours, theirs)]
        print("%-10s save / VS's save, run by run: median %.3f (min %.3f, max %.3f)"
              % (build, statistics.median(pairs), min(pairs), max(pairs)))
PY
