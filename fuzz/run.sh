#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build for a bounded time, all at the same time:
# each first replays its kept inputs (fuzz/corpus/<name>/), then mutates.
#
#   fuzz/run.sh <fuzz build folder> [seconds per fuzzer, default 120]
#
# Any report fails the run: a crash, a sanitizer report (also one printed
# without ending the fuzzer), a leak, a time-out or running out of memory.
# The input that caused it is kept as a regression case in
# <keep folder>/<name>/ (default fuzz/corpus/, where the fuzzers find it on
# the next run; commit it with the fix). Every fuzzer starts from its seeds
# and regression inputs in fuzz/corpus/<name>/ and what the keep folder holds.
#
# Environment: FUZZ_JOBS fuzzers at once (default all), FUZZ_KEEP_DIR the
# keep folder, FUZZ_TIMEOUT seconds one input may take (default 25).
set -uo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-120}
here=$(cd "$(dirname "$0")" && pwd)
keep=${FUZZ_KEEP_DIR:-$here/corpus}
mkdir -p "$keep" && keep=$(cd "$keep" && pwd)
timeout=${FUZZ_TIMEOUT:-25}

# Reports are fatal at run time as well as in the build (-fno-sanitize-recover).
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1
# What counts as a report in a fuzzer's output.
report='==[0-9]+==ERROR: |runtime error: |^SUMMARY: [A-Za-z]*Sanitizer|WARNING: [A-Za-z]*Sanitizer|ERROR: libFuzzer'

mapfile -t fuzzers < <(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "no fuzzers in $build/fuzz"
  exit 1
fi
jobs=${FUZZ_JOBS:-${#fuzzers[@]}}

run_one() {
  local exe=$1 name work crashes log
  name=$(basename "$exe")
  work="$build/corpus-work/$name"
  crashes="$build/crashes/$name"
  log="$build/$name.log"
  rm -rf "$crashes" "$log.status"
  mkdir -p "$work" "$crashes" "$build/fuzz-run/$name"
  # The seeds and regression inputs of fuzz/corpus/, and what an earlier run kept.
  for d in "$here/corpus/$name" "$keep/$name"; do
    [ -d "$d" ] && cp -r "$d"/. "$work"/ 2>/dev/null
  done
  # Each in a folder of its own: the library writes error.log where it runs.
  cd "$build/fuzz-run/$name" || return
  "$exe" -max_total_time="$seconds" -timeout="$timeout" -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$work" >"$log" 2>&1
  echo $? >"$log.status"
}

echo "--- ${#fuzzers[@]} fuzzers for ${seconds}s each, $jobs at a time"
running=0
for exe in "${fuzzers[@]}"; do
  run_one "$exe" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
for exe in "${fuzzers[@]}"; do
  name=$(basename "$exe")
  log="$build/$name.log"
  crashes="$build/crashes/$name"
  code=$(cat "$log.status" 2>/dev/null || echo missing)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -oE '(DONE|INITED) +cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 | sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+)/cov \1, ft \2/')
  corpus=$(find "$build/corpus-work/$name" -type f | wc -l)
  if [ "$code" = 0 ] && ! grep -qE "$report" "$log"; then
    echo "ok     $name: ${execs:-?} runs, ${cov:-no coverage line}, corpus $corpus"
    continue
  fi
  status=1
  echo "FAILED $name (exit $code): ${execs:-?} runs, ${cov:-no coverage line}"
  grep -nE "$report" "$log" | head -n 5
  mkdir -p "$keep/$name"
  kept=0
  for f in "$crashes"/*; do
    [ -f "$f" ] || continue
    cp "$f" "$keep/$name/"
    echo "  kept $keep/$name/$(basename "$f")"
    kept=1
  done
  if [ "$kept" = 0 ]; then
    # A report without a crash leaves no artifact: replay the inputs the
    # fuzzer kept, one by one, and keep those that report again.
    replay="$build/$name.replay.log"
    (cd "$build/fuzz-run/$name" &&
      find "$build/corpus-work/$name" -type f -print0 | xargs -0 -r "$exe" -timeout="$timeout") >"$replay" 2>&1
    mapfile -t bad < <(awk -v re="$report" '/^Running: /{f=substr($0,10)} $0 ~ re && f != "" {print f; f=""}' "$replay" | sort -u)
    for f in "${bad[@]}"; do
      cp "$f" "$keep/$name/report-$(basename "$f")"
      echo "  kept $keep/$name/report-$(basename "$f")"
      kept=1
    done
    [ "$kept" = 0 ] && echo "  the input did not stay in the corpus; see $log"
  fi
  echo "  last lines of $log:"
  tail -n 30 "$log" | sed 's/^/    /'
done
exit $status
