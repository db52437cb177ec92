#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test twice: once in
# the normal build and once under AddressSanitizer + UndefinedBehaviorSanitizer.
# Then builds the fuzz targets with clang and runs each for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen

passed=0
failed=0
run_suite() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DVAND_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  local log="$dir/ctest-summary.log"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" | tee "$log"
  # "100% tests passed, 0 tests failed out of 340"
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.*failed out of ([0-9]+).*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

echo "=== normal build ==="
run_suite build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build ==="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DVAND_SANITIZE=ON -DVAND_BENCH=OFF

if ls fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  echo "=== fuzzing ==="
  cmake -S "$root" -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVAND_FUZZ=ON -DVAND_TESTS=OFF -DVAND_BENCH=OFF -DVAND_TOOLS=OFF
  cmake --build build/fuzz -j "$jobs"
  bash fuzz/run.sh build/fuzz "${FUZZ_SECONDS:-60}"
fi
echo "=== all tests passed ==="
echo "ctest: $passed passed, $failed failed"
