#!/bin/sh
# Compiles every source of the program for arm64 with the cross compiler,
# and links ruko when the arm64 ncursesw is installed (dpkg architecture
# arm64, libncurses-dev:arm64).  No tests, sanitizers or link-time
# optimisation: the check is that the one portable path of every speed
# step builds on an architecture without SSE2.  Exits 77 (skipped) when
# the cross compiler is not installed.
#
# usage: arm64_build.sh SOURCE_DIR STARTER_CONFIG_CPP OUT_DIR [CXX]
set -e
src=$1 starter=$2 out=$3
cxx=${4:-aarch64-linux-gnu-g++}
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "arm64: $cxx not installed, skipped"
  exit 77
fi
rm -rf "$out"
mkdir -p "$out"
flags="-std=c++20 -O2 -Wall -Wextra -finput-charset=UTF-8 -fexec-charset=CP932 -I$src/src"
version=$(sed -n 's/^project(ruko VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
# One object per source, named after its path; four compilers at a time.
find "$src/src" -name '*.cpp' | sort > "$out/sources"
echo "$starter" >> "$out/sources"
export cxx flags out version
xargs -P 4 -I '{}' sh -c '
  o="$out/$(echo "{}" | tr / _).o"
  "$cxx" $flags -DRUKO_VERSION="\"$version\"" -c "{}" -o "$o" || { echo "arm64: {} does not compile"; exit 255; }
' < "$out/sources"
count=$(ls "$out"/*.o | wc -l)
echo "arm64: $count sources compiled"
if "$cxx" -print-file-name=libncursesw.so | grep -q /; then
  "$cxx" -o "$out/ruko" "$out"/*.o -lncursesw -ltinfo
  file "$out/ruko" 2>/dev/null || true
  echo "arm64: ruko linked"
else
  echo "arm64: no arm64 ncursesw installed, ruko not linked"
fi
