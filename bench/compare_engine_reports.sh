#!/usr/bin/env bash
# Byte-for-byte comparison of what the positioning engine leaves a host,
# between a baseline revision and the working tree: every report
# RTK::preprocess returns and a checksum of every member of the engine, its
# two solutions, their equation makers and the matched epochs after every
# call (bench/rtk/rtk_replay.cpp, "dump").
#
#   bench/compare_engine_reports.sh [baseline revision] [build folder]
#
# The baseline (default 57fa055) is checked out in a temporary git worktree
# and its library built there (VAND_BASELINE_BUILD=<folder> takes an existing
# build of that revision instead); rtk_replay is compiled against each tree's
# headers and library. Feeds (bench/rtk/rtk_pair_feed.cpp, from the working
# tree's build): the real pair of the sample data and a simulated pair of
# VAND_COMPARE_HOURS hours (default 1).
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-57fa055}
build=${2:-$src/build/release}
hours=${VAND_COMPARE_HOURS:-1}
work=$(mktemp -d "${TMPDIR:-/tmp}/vand-engine.XXXXXX")
cleanup() {
    git -C "$src" worktree remove --force "$work/base" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

echo "== building the working tree ($build)"
cmake --build "$build" -j4 --target VandGPS rtk_pair_feed >/dev/null

echo "== baseline $rev"
git -C "$src" worktree add --detach "$work/base" "$rev" >/dev/null 2>&1
base_build=${VAND_BASELINE_BUILD:-$work/base-build}
if [ -z "${VAND_BASELINE_BUILD:-}" ]; then
    cmake -S "$work/base" -B "$base_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAND_TESTS=OFF \
        -DVAND_BENCH=OFF -DVAND_TOOLS=OFF >/dev/null
    cmake --build "$base_build" -j4 --target VandGPS >/dev/null
fi

# rtk_replay against one tree's headers and library.
driver() { # tree build out
    local lib
    lib=$(dirname "$(find "$2" -name 'libVandGPS.so' -print -quit)")
    g++ -std=c++20 -O2 -I"$1/src/VandGPS" -isystem /usr/include/eigen3 "$src/bench/rtk/rtk_replay.cpp" \
        -L"$lib" -lVandGPS -Wl,-rpath,"$lib" -o "$3"
}
driver "$work/base" "$base_build" "$work/replay_before"
driver "$src" "$build" "$work/replay_after"

echo "== feeds"
"$build/bench/rtk_pair_feed" real "$work/real.feed"
"$build/bench/rtk_pair_feed" sim "$hours" "$work/sim.feed"

failed=0
for run in "real real" "sim sim"; do
    set -- $run
    for side in before after; do
        "$work/replay_$side" dump "$work/$1.feed" "$2" "$work/$1.$side"
    done
    calls=$(grep -c '^== call ' "$work/$1.after" || true)
    reports=$(grep '^== call ' "$work/$1.after" | grep -vc 'report 4 bytes' || true)
    if cmp -s "$work/$1.before" "$work/$1.after"; then
        echo "same: $1, $calls calls, $reports reports other than \"void\", $(stat -c %s "$work/$1.after") bytes of dump"
    else
        failed=$((failed + 1))
        echo "DIFFERS: $1"
        diff "$work/$1.before" "$work/$1.after" | head -20 || true
    fi
done
[ "$failed" -eq 0 ]
