#!/bin/sh
# clang-tidy over the plug-in's own sources (plugin/ core/ xml/ gpx/
# platform/), with the checks of the source tree's .clang-tidy, using the
# build tree's compile_commands.json. Fails on any finding.
# Usage: run_clang_tidy.sh <run-clang-tidy> <clang-tidy> <source dir> <build dir> [jobs]
set -eu
runner=$1
tidy=$2
source_dir=$3
build_dir=$4
jobs=${5:-2}
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "no $build_dir/compile_commands.json (CMAKE_EXPORT_COMPILE_COMMANDS)" >&2
  exit 1
fi
# The source folder as a regular expression: every character that is not a
# letter, a digit or a slash escaped.
escaped=$(printf '%s' "$source_dir" | sed 's/[^A-Za-z0-9/]/\\&/g')
exec "$runner" -quiet -clang-tidy-binary "$tidy" -p "$build_dir" -j "$jobs" \
  "^$escaped/(plugin|core|xml|gpx|platform)/[^/]+\.cpp\$"
