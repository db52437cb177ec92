#!/usr/bin/env bash
# Throughput and memory of rinfill on synthetic files: 12 satellites, types
# L1 C1 L2 P2. Peak memory must not grow with the file's length, so each case
# runs on a 1 h and a 24 h file.
#   1 s file, -n 1:   every epoch read and written (no gap to fill)
#   30 s file, -n 1:  29 interpolated epochs in every gap
# Usage: bench/rinfill_bench.sh [build folder]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
exe=$build/rinfill/rinfill
[ -x "$exe" ] || { echo "rinfill not built: $exe" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-22s %8s %9s %9s %10s %10s %12s %9s\n' case input_MB output_MB seconds in_MB/s out_MB/s epochs/s peak_MiB
run_case() {
    local label=$1 hours=$2 rate=$3 n=$4
    local in=$work/in_${hours}h_${rate}s.obs out=$work/out.obs
    python3 "$here/rinfill_gen.py" "$hours" "$rate" > "$in"
    local t0 t1
    t0=$(date +%s%N)
    /usr/bin/time -v -o "$work/time.txt" "$exe" -i "$in" -o "$out" -n "$n" > /dev/null
    t1=$(date +%s%N)
    local insize outsize secs epochs peak
    insize=$(stat -c %s "$in")
    outsize=$(stat -c %s "$out")
    secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    epochs=$(grep -c '^  5  4  2' "$out")
    peak=$(awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$work/time.txt")
    awk -v l="$label" -v i="$insize" -v o="$outsize" -v s="$secs" -v e="$epochs" -v p="$peak" 'BEGIN {
        printf "%-22s %8.1f %9.1f %9.3f %10.1f %10.1f %12.0f %9s\n", l, i / 1e6, o / 1e6, s, i / 1e6 / s, o / 1e6 / s, e / s, p }'
    rm -f "$in" "$out"
}
run_case "1 h, 1 s, -n 1" 1 1 1
run_case "24 h, 1 s, -n 1" 24 1 1
run_case "1 h, 30 s, -n 1" 1 30 1
run_case "24 h, 30 s, -n 1" 24 30 1
