#!/usr/bin/env bash
# Installs the Debian 12 packages that one of our jobs needs. Safe to run
# again: apt-get skips what is already there.
#   install-packages.sh run    what building the plug-in and importing a file needs
#   install-packages.sh test   everything the test suite needs as well (dpkg-dev
#                              and file: CPack's Debian package of the install)
set -euo pipefail

job="${1:-test}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi

run_packages=(
  cmake ninja-build g++ make
  g++-mingw-w64-i686 wine wine32:i386
  zlib1g-dev libz-mingw-w64-dev
)
test_packages=(
  "${run_packages[@]}"
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgeographiclib-dev libproj-dev libexpat1-dev expat libpugixml-dev
  python3 python3-ezdxf python3-gdal gdal-bin libxml2-utils valgrind
  clang-tidy cppcheck clang-format
  dpkg-dev file
)

case "$job" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

# wine32 is a 32-bit package: the i386 architecture must be known to dpkg.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q "${packages[@]}"
