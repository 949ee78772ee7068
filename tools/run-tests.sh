#!/bin/sh
# Installs what is needed, builds ruko and runs every test: the normal
# build, then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the tests of the code that shares work
# among threads under ThreadSanitizer, then a short run of every fuzz
# target.
set -e
cd "$(dirname "$0")/.."
sh tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DRUKO_BENCH=ON >/dev/null
ninja -C build
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRUKO_SANITIZE=ON -DBUILD_TESTING=ON -DRUKO_BENCH=OFF >/dev/null
ninja -C build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The archive search and the mbox export share their work among threads.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUKO_TSAN=ON -DBUILD_TESTING=ON -DRUKO_BENCH=OFF >/dev/null
ninja -C build-tsan tests/test_reader
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/test_reader --gtest_brief=1 \
  --gtest_filter='ArchiveSearch.*:MboxExport.*:ExportOrder.*'

if [ -x fuzz/run.sh ]; then
  FUZZ_SECONDS="${FUZZ_SECONDS:-30}" fuzz/run.sh
fi
