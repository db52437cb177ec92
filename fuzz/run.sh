#!/usr/bin/env bash
# Runs every built fuzzer for a bounded time, first over its kept regression
# inputs (fuzz/corpus/<name>/), then on new inputs. A crash fails the run and
# leaves the crashing input in build/fuzz/crashes/<name>/.
set -euo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for exe in "$build"/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  corpus="$here/corpus/$name"
  work="$build/corpus-work/$name"
  crashes="$build/crashes/$name"
  mkdir -p "$work" "$crashes"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "--- $name for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -artifact_prefix="$crashes/" "$work" >"$build/$name.log" 2>&1; then
    echo "FUZZER FAILED: $name"; tail -50 "$build/$name.log"; status=1
  fi
done
exit $status
