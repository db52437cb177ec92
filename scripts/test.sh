#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test twice: once in
# the normal build and once under AddressSanitizer + UndefinedBehaviorSanitizer.
# Then runs the library's and rinfill's tests under ThreadSanitizer, and builds
# the fuzz targets with clang and runs them all side by side for a bounded
# time (FUZZ_SECONDS each, default 120).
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

# Wall-clock seconds of each part, printed at the end.
times=()
started=$SECONDS
part_done() {
  times+=("$(printf '%-44s %4ds' "$1" $((SECONDS - started)))")
  started=$SECONDS
}

echo "=== normal build ==="
run_suite build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
part_done "normal build and tests"

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build ==="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DVAND_SANITIZE=ON -DVAND_BENCH=OFF
part_done "AddressSanitizer + UBSan build and tests"

# The library's and rinfill's tests, with the serial port, the live encoder
# loop between two ports and the error log's lock, under ThreadSanitizer. The
# window's tests stay out (VAND_TOOLS=OFF): Qt's libraries are not
# instrumented, so no suppression file is needed and none is used; every
# race report fails its test (exit status 66, and halt_on_error).
echo "=== ThreadSanitizer build ==="
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_suite build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAND_TSAN=ON -DVAND_TOOLS=OFF -DVAND_BENCH=OFF
part_done "ThreadSanitizer build and tests"

if find fuzz -name 'fuzz_*.cpp' | grep -q .; then
  echo "=== fuzzing ==="
  cmake -S "$root" -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVAND_FUZZ=ON -DVAND_TESTS=OFF -DVAND_BENCH=OFF -DVAND_TOOLS=OFF
  cmake --build build/fuzz -j "$jobs"
  part_done "fuzz build"
  bash fuzz/run.sh build/fuzz "${FUZZ_SECONDS:-120}"
  part_done "fuzzing"
fi
echo "=== all tests passed ==="
echo "ctest: $passed passed, $failed failed"
printf '%s\n' "${times[@]}"
