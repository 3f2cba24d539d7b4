#!/usr/bin/env bash
# The host's survey against the host's import of the same file, in rounds:
# per round the survey of the file held in memory (survey_bench's
# BM_SurveyOfFile, the median of REPS repetitions) and the host's own
# "import N ms" of gpx-import's report line (the plug-in drawing into the
# stand-in core), one after the other; with OTHER (another build's bin
# folder) the same for that build in the same round, so that two builds are
# compared in turn. Printed per file and build: the median survey and import
# times and the median of the rounds' ratios, with their lowest and highest;
# with OTHER also the survey's time over OTHER's, round by round.
#
#   PIN=13 bench/survey_vs_import.sh FILE...
# Environment: BUILD (default build/native), OTHER, ROUNDS (default 7), REPS
# (default 5), PIN (a processor for taskset).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/native}
rounds=${ROUNDS:-7}
reps=${REPS:-5}
pin=()
[ -n "${PIN:-}" ] && pin=(taskset -c "$PIN")
bins=("$build/bin")
[ -n "${OTHER:-}" ] && bins+=("$OTHER")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

survey_ms() {  # BIN FILE
  PDGPX_SURVEY_FILE=$2 "${pin[@]}" "$1/survey_bench" --benchmark_filter=OfFile \
    --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median"?,/ { print $3 }'
}
import_ms() {  # BIN FILE
  "${pin[@]}" "$1/gpx-import" "$2" -o "$out/out.dxf" 2>&1 |
    sed -n 's/.*import \([0-9.]*\) \(ms\|s\).*/\1 \2/p' |
    awk '{ print $2 == "s" ? $1 * 1000 : $1 }'
}

for file in "$@"; do
  for ((r = 0; r < rounds; r++)); do
    for b in "${!bins[@]}"; do
      echo "$(survey_ms "${bins[$b]}" "$file") $(import_ms "${bins[$b]}" "$file")" >>"$out/$b"
    done
  done
  if [ -n "${OTHER:-}" ]; then
    python3 - "$out/0" "$out/1" "$(basename "$file")" <<'PY'
import statistics, sys
this = [float(line.split()[0]) for line in open(sys.argv[1])]
other = [float(line.split()[0]) for line in open(sys.argv[2])]
r = [a / b for a, b in zip(this, other)]
print(f"{sys.argv[3]}: survey, this build / OTHER, round by round: {statistics.median(r):.3f} "
      f"({min(r):.3f}-{max(r):.3f})")
PY
  fi
  for b in "${!bins[@]}"; do
    python3 - "$out/$b" "$(basename "$file")" "${bins[$b]}" <<'PY'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
ratios = [s / i for s, i in rows]
print(f"{sys.argv[2]} ({sys.argv[3]}): survey {statistics.median(r[0] for r in rows):.1f} ms "
      f"({min(r[0] for r in rows):.1f}-{max(r[0] for r in rows):.1f}), host's import "
      f"{statistics.median(r[1] for r in rows):.1f} ms ({min(r[1] for r in rows):.1f}-"
      f"{max(r[1] for r in rows):.1f}); survey / import {statistics.median(ratios):.3f} "
      f"({min(ratios):.3f}-{max(ratios):.3f}), {len(rows)} rounds")
PY
    rm -f "$out/$b"
  done
done
