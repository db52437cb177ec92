#!/usr/bin/env bash
# Byte-for-byte comparison of what the receiver-log converters (u-blox, SOH,
# the maker's receiver, with and without interpolation) and rinfill write,
# between a baseline revision and the working tree.
#
#   bench/compare_outputs.sh [baseline revision] [build folder]
#
# The baseline (default 63f62c8) is checked out in a temporary git worktree
# and its library and rinfill are built there (VAND_BASELINE_BUILD=<folder>
# takes an existing build of that revision instead). bench/receivers/
# convert_log.cpp is compiled against each library and runs the conversion
# as the tools window does (scan with the converter, then write the RINEX
# files). Inputs:
#   - the sample data: every RINEX observation file of the data folder
#     (rinfill; -n 1, 5 and 7), the shared u-blox/SOH/maker's receiver logs
#     the test support builds from the real navigation file (receiver_logs
#     fixtures: realistic short logs, cut, in noise, without position, without
#     measurements, over a week boundary, random bytes, empty, every survey
#     kind, a log with damaged messages and two static logs over the end of
#     a week), each through every converter;
#   - the benchmark logs: realistic u-blox and SOH logs of 1, 10 and 40 MB
#     (VAND_COMPARE_MB="1 10" for fewer) and the rinfill benchmark files.
# Each run writes into a folder of its own; the folders must hold the same
# files with the same bytes, and the programs must print the same and exit
# alike. error.log is compared without the source file and line of each
# record, which name the code and not the result.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-63f62c8}
build=${2:-$src/build}
data=${VAND_DATA_DIR:-$src/../shared/data}
sizes=${VAND_COMPARE_MB:-1 10 40}
work=$(mktemp -d "${TMPDIR:-/tmp}/vand-compare.XXXXXX")
cleanup() {
    git -C "$src" worktree remove --force "$work/base" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

[ -d "$data/rinex" ] || { echo "sample data missing: $data" >&2; exit 1; }

echo "== building the working tree ($build)"
cmake --build "$build" -j4 --target VandGPS rinfill receiver_logs >/dev/null

echo "== baseline $rev"
git -C "$src" worktree add --detach "$work/base" "$rev" >/dev/null 2>&1
base_build=${VAND_BASELINE_BUILD:-$work/base-build}
if [ -z "${VAND_BASELINE_BUILD:-}" ]; then
    cmake -S "$work/base" -B "$base_build" -G Ninja -DVAND_TESTS=OFF -DVAND_BENCH=OFF -DVAND_TOOLS=OFF \
        >/dev/null
    cmake --build "$base_build" -j4 --target VandGPS rinfill >/dev/null
fi

# convert_log against one tree's headers and library.
driver() { # tree build out
    local lib
    lib=$(dirname "$(find "$2" -name 'libVandGPS.so' -print -quit)")
    g++ -std=c++20 -O2 -I"$1/src/VandGPS" -isystem /usr/include/eigen3 "$src/bench/receivers/convert_log.cpp" \
        -L"$lib" -lVandGPS -Wl,-rpath,"$lib" -o "$3"
}
driver "$work/base" "$base_build" "$work/convert_before"
driver "$src" "$build" "$work/convert_after"
rinfill_before=$(find "$base_build" -type f -name rinfill -perm -u+x -print -quit)
rinfill_after=$(find "$build" -type f -name rinfill -perm -u+x -print -quit)

echo "== inputs"
logs=$work/logs
"$build/bench/receiver_logs" fixtures "$logs"
for mb in $sizes; do
    "$build/bench/receiver_logs" real ubx "$mb" "$logs/bench_${mb}mb.ubx"
    "$build/bench/receiver_logs" real soh "$mb" "$logs/bench_${mb}mb.bin"
done
obs=$work/obs
mkdir -p "$obs"
find "$data" -name '*.obs' -o -name '*.??o' | sort | while read -r f; do cp "$f" "$obs/"; done
python3 "$src/bench/rinfill_gen.py" 1 1 >"$obs/bench_1h_1s.obs"
python3 "$src/bench/rinfill_gen.py" 2 30 >"$obs/bench_2h_30s.obs"

cases=0
failed=0
# Runs "$@" (with {} for the input copy) in a fresh folder per side and
# compares the folders and the printed text.
compare() { # label input command...
    local label=$1 input=$2
    shift 2
    local side
    for side in before after; do
        local dir=$work/run/$side
        rm -rf "$dir"
        mkdir -p "$dir"
        cp "$input" "$dir/"
        local copy
        copy=$dir/$(basename "$input")
        local cmd=()
        local a
        local rinfill=$rinfill_before
        [ "$side" = after ] && rinfill=$rinfill_after
        for a in "$@"; do
            a=${a//@CONVERT@/$work/convert_$side}
            a=${a//@RINFILL@/$rinfill}
            cmd+=("${a//\{\}/$copy}")
        done
        set +e
        (cd "$dir" && "${cmd[@]}") >"$work/run/$side.out" 2>&1
        echo "exit $?" >>"$work/run/$side.out"
        set -e
        sed -i "s|$dir/||g" "$work/run/$side.out"
        if [ -f "$dir/error.log" ]; then
            sed -i 's/^error at: .* line: [0-9]* //' "$dir/error.log"
        fi
    done
    cases=$((cases + 1))
    if ! diff -r "$work/run/before" "$work/run/after" >"$work/run/diff" \
        || ! cmp -s "$work/run/before.out" "$work/run/after.out"; then
        failed=$((failed + 1))
        echo "DIFFERS: $label"
        head -20 "$work/run/diff"
        diff "$work/run/before.out" "$work/run/after.out" | head -10 || true
    fi
    find "$work/run/after" -type f ! -name "$(basename "$input")" -printf '%s\n' \
        | awk -v l="$label" '{ b += $1; n++ } END { printf "same: %-48s %2d file(s), %9d bytes\n", l, n, b }'
}

echo "== converters"
for log in "$logs"/*; do
    for kind in ublox marconi ziduvid ziduvid-interpolated; do
        compare "$kind $(basename "$log")" "$log" @CONVERT@ {} "$kind" POINT 1.5
    done
done

echo "== rinfill"
for f in "$obs"/*; do
    for n in 1 5 7; do
        compare "rinfill -n $n $(basename "$f")" "$f" @RINFILL@ -i {} -o "$(basename "$f").filled" -n "$n"
    done
done

echo "== $cases cases, $failed differ"
[ "$failed" -eq 0 ]
