#!/usr/bin/env bash
# The u-blox and SOH converters beside RTKLIB's convbin (-r ubx, -r ss2) on
# the same logs, in one run: wall-clock time of the whole conversion (scan
# and both RINEX files) as the median of several runs each, their ratio
# (ours / convbin: below 0.5 is at least twice convbin's speed) and the peak
# resident memory of each program.
#
#   bench/converters_vs_convbin.sh [build folder]
#
# The logs are written by receiver_logs (bench/receivers/receiver_logs.cpp)
# at 1, 10 and 40 MB (VAND_BENCH_MB to change): realistic composition, about
# 1 KB per 1 Hz epoch with 8 to 12 satellites simulated from the real
# broadcast ephemerides of rinex/brdc1820.10n, a position message per epoch,
# the other messages and NMEA sentences a receiver interleaves, and each
# satellite's ephemeris when it is new. VAND_CONVERTER=<program> measures
# another build of bench/receivers/convert_log.cpp (for example one linked to
# an older library) in place of this build's.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build}
sizes=${VAND_BENCH_MB:-1 10 40}
rounds=${VAND_BENCH_ROUNDS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/vand-convbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

command -v convbin >/dev/null || { echo "convbin (Debian rtklib) not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }
cmake --build "$build" -j4 --target receiver_logs convert_log >/dev/null
converter=${VAND_CONVERTER:-$build/bench/convert_log}

# Seconds of one run of "$@" (output to /dev/null).
seconds() {
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak_kb() {
    /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>&1
    tail -1 "$work/rss"
}

printf '%-6s %7s %10s %10s %8s %10s %10s %12s %12s\n' log MB ours_s convbin_s ratio ours_MB/s convbin_MB/s ours_peak_KB convbin_KB
for mb in $sizes; do
    for fmt in ubx ss2; do
        kind=ublox ext=ubx gen=ubx
        [ "$fmt" = ss2 ] && kind=marconi ext=bin gen=soh
        dir=$work/$fmt$mb
        mkdir -p "$dir"
        log=$dir/log.$ext
        "$build/bench/receiver_logs" real "$gen" "$mb" "$log"
        bytes=$(stat -c %s "$log")
        ours=() theirs=()
        cb=(convbin -r "$fmt" -v 2.10 -od -os -o "$dir/cb.obs" -n "$dir/cb.nav" "$log")
        mine=("$converter" "$log" "$kind" BENCH 1.5)
        for _ in $(seq "$rounds"); do
            ours+=("$(seconds "${mine[@]}")")
            theirs+=("$(seconds "${cb[@]}")")
        done
        o=$(printf '%s\n' "${ours[@]}" | median)
        t=$(printf '%s\n' "${theirs[@]}" | median)
        po=$(peak_kb "${mine[@]}")
        pt=$(peak_kb "${cb[@]}")
        awk -v f="$fmt" -v b="$bytes" -v o="$o" -v t="$t" -v po="$po" -v pt="$pt" 'BEGIN {
            printf "%-6s %7.1f %10.3f %10.3f %8.2f %10.1f %10.1f %12d %12d\n", f, b / 1e6, o, t, o / t, b / 1e6 / o, b / 1e6 / t, po, pt }'
        rm -rf "$dir"
    done
done
