#!/bin/sh
# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS
# (default 30) seconds, starting from the seed corpora (the test
# fixtures).  Usage: fuzz/run.sh [target ...]
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
out="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-30}"
# Both literal paths must store the same bytes.
python3 tools/sjis_literals.py --check src fuzz
mkdir -p "$out/sjis"
python3 tools/sjis_literals.py src "$out/sjis/src"
python3 tools/sjis_literals.py fuzz "$out/sjis/fuzz"
CXX=clang++ cmake -S fuzz -B "$out/build" -G Ninja \
  -DRUKO_SJIS_SRC="$out/sjis/src" -DRUKO_SJIS_FUZZ="$out/sjis/fuzz" >/dev/null
ninja -C "$out/build"

targets="$*"
[ -n "$targets" ] || targets="config import members reload titles cutname menus"
status=0
passed=0
failed=0
for t in $targets; do
  corpus="$out/corpus/$t"
  mkdir -p "$corpus"
  seeds=""
  for d in "$root/fuzz/seeds/$t" "$root/tests/fixtures"; do [ -d "$d" ] && seeds="$seeds $d"; done
  echo "fuzz: $t for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$out/build/${t}_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$out/$t-" "$corpus" $seeds \
      >"$out/$t.log" 2>&1; then
    echo "fuzz: $t FAILED (see $out/$t.log)"
    tail -40 "$out/$t.log"
    status=1
    failed=$((failed + 1))
  else
    grep -E "stat::number_of_executed_units" "$out/$t.log" | sed "s/^/fuzz: $t /"
    passed=$((passed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status
