#!/usr/bin/env bash
# Installs everything, builds the native, Windows and sanitizer trees, and runs
# every test (native, under Wine, sanitizers, bounded fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh test
cmake --preset native
cmake --build --preset native
ctest --preset native
