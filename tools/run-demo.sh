#!/bin/sh
# Installs what is needed, builds ruko and starts it on the demo net.
# The demo logs are copied to a scratch directory on the first run, so
# what you write there (UP.TXT, CUT.TXT, ID.DAT) stays out of the source
# tree and is still there next time.
set -e
cd "$(dirname "$0")/.."
if command -v vi >/dev/null 2>&1; then sh tools/install-deps.sh; else sh tools/install-deps.sh vim-tiny; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build ruko
work="${TMPDIR:-/tmp}/ruko-demo"
mkdir -p "$work/tmp"
chmod 700 "$work/tmp"
[ -d "$work/net" ] || cp -R examples "$work/net"
program="$(pwd)/build/ruko"
cd "$work/net"
TMP="$work/tmp/" exec "$program" "$@"
