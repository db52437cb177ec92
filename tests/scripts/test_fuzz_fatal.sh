#!/usr/bin/env bash
# Every sanitizer report is fatal in the fuzz build, and fuzz/run.sh fails on
# any report and keeps the offending input:
#   1. run.sh over a stand-in fuzzer (a script) that prints a sanitizer report
#      without crashing: run.sh fails, finds the input that reports by
#      replaying the kept inputs, and keeps it (only that one);
#   2. the fuzz build, configured as scripts/test.sh configures it, with only
#      its self-test target: a planted signed overflow. The fuzzer alone,
#      with no sanitizer options in its environment, stops on it (the build
#      makes the report fatal); run.sh fails and keeps the input.
# Check 2 needs clang (always there in CI); without it the test is skipped
# after check 1.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$VAND_SOURCE_DIR
status=0
fail() { echo "FAIL: $*"; status=1; }

# --- 1. a report printed without a crash -----------------------------------
fake="$work/fake"
mkdir -p "$fake/fuzz"
cat >"$fake/fuzz/fuzz_stand_in" <<'EOF'
#!/usr/bin/env bash
# Stands in for a libFuzzer binary: fuzzing mode takes a corpus folder and
# "finds" an input that makes a sanitizer print a report, but goes on and
# ends with status 0; given files, it runs each once, as libFuzzer does.
corpus=
files=()
for a in "$@"; do
  case "$a" in
    -*) ;;
    *) if [ -d "$a" ]; then corpus=$a; else files+=("$a"); fi ;;
  esac
done
report() { echo "stand_in.cpp:7:3: runtime error: signed integer overflow: 2147483647 + 1 cannot be represented in type 'int'" >&2; }
if [ -n "$corpus" ]; then
  printf 'harmless' >"$corpus/input-ok"
  printf 'overflow' >"$corpus/input-bad"
  report
  echo "#100 DONE cov: 3 ft: 4 corp: 2/16b" >&2
  echo "stat::number_of_executed_units: 100" >&2
  exit 0
fi
for f in "${files[@]}"; do
  echo "Running: $f" >&2
  grep -q overflow "$f" && report
  echo "Executed $f in 0 ms" >&2
done
exit 0
EOF
chmod +x "$fake/fuzz/fuzz_stand_in"
if FUZZ_KEEP_DIR="$work/keep1" bash "$src/fuzz/run.sh" "$fake" 1 >"$work/run1.log" 2>&1; then
  fail "run.sh passed a fuzzer that printed a report"
  cat "$work/run1.log"
fi
kept=$(ls "$work/keep1/fuzz_stand_in" 2>/dev/null)
if [ "$kept" != "report-input-bad" ]; then
  fail "run.sh kept '$kept' in place of the reporting input alone"
  cat "$work/run1.log"
fi

# --- 2. the fuzz build's own setting -----------------------------------------
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ is not installed: the fuzz build is not checked"
  [ $status -eq 0 ] && exit 77
  exit $status
fi
build="$work/build"
if ! cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
     -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
     -DVAND_FUZZ=ON -DVAND_FUZZ_SELFTEST=ON -DVAND_TESTS=OFF -DVAND_BENCH=OFF -DVAND_TOOLS=OFF \
     >"$work/configure.log" 2>&1 ||
   ! cmake --build "$build" --target fuzz_planted_overflow >"$work/build.log" 2>&1; then
  cat "$work/configure.log" "$work/build.log"
  echo "FAIL: the fuzz self-test target does not build"
  exit 1
fi
exe="$build/fuzz/fuzz_planted_overflow"
printf 'A' >"$work/input"
env -u UBSAN_OPTIONS -u ASAN_OPTIONS "$exe" "$work/input" >"$work/direct.log" 2>&1
code=$?
if [ $code -eq 0 ] || ! grep -q "runtime error: signed integer overflow" "$work/direct.log"; then
  fail "the fuzz build does not stop on undefined behaviour (exit $code)"
  cat "$work/direct.log"
fi
if FUZZ_KEEP_DIR="$work/keep2" bash "$src/fuzz/run.sh" "$build" 30 >"$work/run2.log" 2>&1; then
  fail "run.sh passed the planted overflow"
fi
if ! grep -q "runtime error: signed integer overflow" "$work/run2.log"; then
  fail "run.sh did not show the overflow report"
fi
if ! ls "$work/keep2/fuzz_planted_overflow"/crash-* >/dev/null 2>&1; then
  fail "run.sh kept no input of the planted overflow"
fi
[ $status -ne 0 ] && cat "$work/run2.log"
[ $status -eq 0 ] && echo "ok: reports are fatal and their inputs kept"
exit $status
