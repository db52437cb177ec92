#!/usr/bin/env bash
# Throughput and memory of rinfill on synthetic files (bench/rinfill_gen.py:
# 12 satellites, types L1 C1 L2 P2), side by side in one run with a plain
# copy of the same file by `mawk '{print}'`, the floor that reading and
# writing the text sets. Peak memory must not grow with the file's length, so
# each case runs on a 1 h and a 24 h file.
#   1 s file, -n 1:   every epoch read and written (no gap to fill)
#   30 s file, -n 1:  29 interpolated epochs in every gap; the time goes to the
#                     Neville tableaus (28 long double divisions per value),
#                     so the ratio to a copy of the small input says little
#                     there: out_MB/s is the figure to watch
# Each program runs REPEAT times (default 5), the two in turn, and the
# fastest run of each counts: the machine's other work only ever slows a run.
# With a second rinfill (BEFORE=path, e.g. a build of an older commit), that
# one runs in the same rounds and its figures are shown beside.
# Usage: bench/rinfill_bench.sh [build folder]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
exe=$build/rinfill/rinfill
before=${BEFORE:-}
repeat=${REPEAT:-5}
[ -x "$exe" ] || { echo "rinfill not built: $exe" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }
command -v mawk > /dev/null || { echo "mawk is needed for the reference copy" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before" ] || { echo "BEFORE is no program: $before" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command once; prints its elapsed seconds and peak resident KiB.
timed() {
    local t0 t1
    t0=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/rss.txt" "$@" > /dev/null
    t1=$(date +%s%N)
    echo "$(( (t1 - t0) / 1000 )) $(tail -n 1 "$work/rss.txt")"
}

# The fastest of the runs given as "microseconds KiB" lines: "seconds MiB".
fastest() {
    sort -n | head -n 1 | awk '{ printf "%.3f %.1f\n", $1 / 1e6, $2 / 1024 }'
}

header="case                    input_MB output_MB  mawk_s rinfill_s  in_MB/s out_MB/s  ratio peak_MiB"
[ -z "$before" ] || header="$header | before_s before_in_MB/s before_ratio before_MiB"
echo "$header"
run_case() {
    local label=$1 hours=$2 rate=$3 n=$4
    local in=$work/in_${hours}h_${rate}s.obs
    python3 "$here/rinfill_gen.py" "$hours" "$rate" > "$in"
    : > "$work/mawk.txt"; : > "$work/new.txt"; : > "$work/old.txt"
    cat "$in" > /dev/null # into the page cache for every program alike
    for _ in $(seq "$repeat"); do
        # The copy goes to a file, as rinfill's output does.
        timed sh -c 'exec mawk "{print}" "$1" > "$2"' sh "$in" "$work/copy.obs" >> "$work/mawk.txt"
        timed "$exe" -i "$in" -o "$work/out.obs" -n "$n" >> "$work/new.txt"
        [ -z "$before" ] || timed "$before" -i "$in" -o "$work/old.obs" -n "$n" >> "$work/old.txt"
    done
    local mawk_s new_s new_mib insize outsize
    mawk_s=$(fastest < "$work/mawk.txt" | cut -d' ' -f1)
    read -r new_s new_mib < <(fastest < "$work/new.txt")
    insize=$(stat -c %s "$in")
    outsize=$(stat -c %s "$work/out.obs")
    local line
    line=$(awk -v l="$label" -v i="$insize" -v o="$outsize" -v m="$mawk_s" -v s="$new_s" -v p="$new_mib" 'BEGIN {
        printf "%-22s %9.1f %9.1f %7.3f %9.3f %8.1f %8.1f %6.2f %8.1f", l, i / 1e6, o / 1e6, m, s, i / 1e6 / s, o / 1e6 / s, s / m, p }')
    if [ -n "$before" ]; then
        local old_s old_mib
        read -r old_s old_mib < <(fastest < "$work/old.txt")
        cmp -s "$work/out.obs" "$work/old.obs" || echo "*** output differs from $before: $label" >&2
        line=$line$(awk -v i="$insize" -v m="$mawk_s" -v s="$old_s" -v p="$old_mib" 'BEGIN {
            printf " | %8.3f %14.1f %12.2f %10.1f", s, i / 1e6 / s, s / m, p }')
    fi
    echo "$line"
    rm -f "$in" "$work"/*.obs
}
run_case "1 h, 1 s, -n 1" 1 1 1
run_case "24 h, 1 s, -n 1" 24 1 1
run_case "1 h, 30 s, -n 1" 1 30 1
run_case "24 h, 30 s, -n 1" 24 30 1
