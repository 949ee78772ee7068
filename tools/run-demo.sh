#!/bin/sh
# Installs what is needed, builds ruko and starts it on the demo net.
set -e
cd "$(dirname "$0")/.."
if command -v vi >/dev/null 2>&1; then sh tools/install-deps.sh; else sh tools/install-deps.sh vim-tiny; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build ruko
work="${TMPDIR:-/tmp}/ruko-demo"
mkdir -p "$work"
cd examples
TMP="$work" exec ../build/ruko "$@"
