#!/bin/bash
# Checks the native libpdgpx.so as a host's dynamic loader sees it, with
# binutils' nm rather than with our own code: its dynamic symbol table
# defines exactly the twelve entry points, each a function, and nothing
# else of the plug-in (no C++ name, no test seam, no library's template).
#
# Usage: so_check.sh <libpdgpx.so> [nm]
# Prints each failed check, then "N passed, M failed"; exits 1 on failure.
set -u

library=${1:?usage: so_check.sh <libpdgpx.so> [nm]}
nm=${2:-nm}

. "$(dirname "$0")/library_checks.sh"

if [ ! -f "$library" ]; then
  failed=1
  echo "FAILED: $library does not exist"
  finish
fi

defined=$("$nm" -D --defined-only "$library" 2>&1) || {
  failed=1
  echo "FAILED: $nm -D --defined-only $library: $defined"
  finish
}

names=$(awk '{print $NF}' <<<"$defined" | LC_ALL=C sort)
check "defined dynamic symbols are exactly the twelve PdPlug_* entry points (got $(wc -l <<<"$names"): $(tr '\n' ' ' <<<"$names"))" \
  test "$names" = "$expected_exports"
functions=$(awk '$(NF-1) == "T" {print $NF}' <<<"$defined" | LC_ALL=C sort)
check "each entry point is a function in the text section (got: $(tr '\n' ' ' <<<"$functions"))" \
  test "$functions" = "$expected_exports"
check "no C++ name is exported" bash -c '! grep -q " _Z"' <<<"$defined"

finish
