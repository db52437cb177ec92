#!/usr/bin/env bash
# Throughput and peak memory of the receiver-log converter on a simulated
# 24 h, 1 Hz, 10-satellite log, next to RTKLIB's convbin on real receiver logs
# of about the same size (the shared NovAtel and RTCM 3 samples repeated).
#
#   bench/ziduvid_vs_convbin.sh [build-dir]
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build}
data=${VAND_DATA_DIR:-$src/../shared/data}
bench=$build/bench/bench_ziduvid
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v convbin >/dev/null || { echo "convbin (Debian rtklib) not installed" >&2; exit 1; }
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }

mbps() { awk -v b="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.1f", b / 1e6 / s; else print "inf" }'; }

# 1. Our converter: the benchmark builds the log once, then converts it.
export VAND_ZID_LOG=$work/zid/0120301A.10Y
echo "== Ziduvid log to RINEX (Google Benchmark, 3 conversions each)"
"$bench" --benchmark_counters_tabular=true 2>/dev/null
size=$(stat -c %s "$VAND_ZID_LOG")
# Peak memory of a process that only converts (the log exists now).
/usr/bin/time -f "%e %M" -o "$work/time" "$bench" --benchmark_filter='BM_ZiduvidLogToRinex/' >/dev/null 2>&1
read -r secs kb <"$work/time"
echo "one process, 3 conversions of $((size / 1000000)) MB: ${secs} s, peak RSS ${kb} KB"

# 2. RTKLIB convbin on real logs of about the same size.
repeat() { local f=$1 n=$2 out=$3; : >"$out"; for _ in $(seq "$n"); do cat "$f" >>"$out"; done; }
nov=$data/novatel/oemv_200911218.gps
rtcm=$data/rtcm3/testglo.rtcm3
n_nov=$(( (size + $(stat -c %s "$nov") - 1) / $(stat -c %s "$nov") ))
n_rtcm=$(( (size + $(stat -c %s "$rtcm") - 1) / $(stat -c %s "$rtcm") ))
repeat "$nov" "$n_nov" "$work/nov.gps"
repeat "$rtcm" "$n_rtcm" "$work/rtcm.rtcm3"

echo "== RTKLIB convbin"
for conversion in "nov:$work/nov.gps:" "rtcm3:$work/rtcm.rtcm3:-tr 2009/12/18 0:0:0"; do
    fmt=${conversion%%:*}; rest=${conversion#*:}; file=${rest%%:*}; extra=${rest#*:}
    # shellcheck disable=SC2086
    /usr/bin/time -f "%e %M" -o "$work/time" convbin -r "$fmt" -v 2.10 $extra -o "$work/$fmt.obs" -n "$work/$fmt.nav" "$file" >/dev/null 2>&1
    read -r secs kb <"$work/time"
    b=$(stat -c %s "$file")
    echo "convbin -r $fmt: $((b / 1000000)) MB in ${secs} s = $(mbps "$b" "$secs") MB/s, peak RSS ${kb} KB, obs file $(stat -c %s "$work/$fmt.obs") bytes"
done
