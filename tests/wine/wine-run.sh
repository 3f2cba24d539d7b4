#!/bin/sh
# Runs a Windows program of the 32-bit build under Wine, in the test tree's
# own prefix. `--start` prepares the prefix and keeps one wineserver alive for
# the whole test run; `--stop` ends it.
set -eu
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEPREFIX
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=

case "${1:-}" in
  --start)
    mkdir -p "$WINEPREFIX"
    # A server left from an earlier, interrupted run would make the wait
    # below last until it times out.
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineboot -i >/dev/null 2>&1 </dev/null || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    # Detached from our output, so that the test runner does not wait for it.
    wineserver -p 900 </dev/null >/dev/null 2>&1
    # The first program of a new server starts the prefix services, which keep
    # its standard handles open; start them here, detached from our output,
    # so that they do not hold a test's output open after the test ends.
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
    exit 0
    ;;
  --stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    exit 0
    ;;
esac
exec wine "$@"
