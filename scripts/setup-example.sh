#!/usr/bin/env bash
# Installs what the plug-in needs, builds it (the Windows DLL and the native
# build) with the stand-in core library and host, and imports the example GPX
# file into example.dxf and example.svg in the project folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh run
cmake --preset example
cmake --build --preset example
build/example/bin/gpx-import examples/example.gpx -o example.dxf -o example.svg
echo "Wrote $(pwd)/example.dxf and $(pwd)/example.svg"
