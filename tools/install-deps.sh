#!/bin/sh
# Installs the Debian packages ruko needs to build, test and run.
# Extra package names may be given as arguments.  Skips apt when
# everything is there already.  The clang runtime (sanitizers and
# libFuzzer, for fuzz/run.sh) is the one that goes with the clang that
# is installed, whatever its version.
set -e
as_root=""
[ "$(id -u)" -ne 0 ] && as_root="sudo"
updated=""

# install PACKAGE...: installs the ones not installed yet.
install() {
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ -z "$updated" ]; then
    $as_root apt-get update
    updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y --no-install-recommends $missing
}

install g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libgmock-dev \
  googletest libbenchmark-dev tmux clang groff-base man-db mandoc python3 g++-aarch64-linux-gnu \
  lintian $*
# The power-cut test: an ext4 image on a loop device, a tmpfs.
install e2fsprogs mount util-linux

# clang 14 -> libclang-rt-14-dev; the unversioned package follows the
# distribution's default clang.
major=$(clang -dumpversion 2>/dev/null | cut -d. -f1)
runtime=libclang-rt-dev
if [ -n "$major" ] && apt-cache show "libclang-rt-$major-dev" >/dev/null 2>&1; then
  runtime="libclang-rt-$major-dev"
fi
install "$runtime"

# The export tests open the mbox in mutt and the web pages in a headless
# chromium.
install mutt chromium
