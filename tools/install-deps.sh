#!/bin/sh
# Installs the Debian packages ruko needs to build, test and run.
# Extra package names may be given as arguments.  Skips apt when
# everything is there already.
set -e
packages="g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libgmock-dev \
googletest libbenchmark-dev tmux clang libclang-rt-14-dev $*"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
as_root=""
[ "$(id -u)" -ne 0 ] && as_root="sudo"
$as_root apt-get update
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y --no-install-recommends $missing
