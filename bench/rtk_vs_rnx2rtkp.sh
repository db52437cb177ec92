#!/usr/bin/env bash
# The positioning engine against RTKLIB's rnx2rtkp on the real pair of the
# sample data (rtk/), in one run: the engine's time per reported pair, in all
# and in the fixed state (bench/rtk/rtk_replay.cpp, the base as RTCM 3
# 1006 + 1004, the rover as the maker's stream, one chunk per receiver epoch,
# the settings of a static survey), and rnx2rtkp's time per epoch for
# kinematic L1 on the same files (static_l1.conf with pos1-posmode=kinematic),
# its start-up subtracted: the run over the whole pair less a run over its
# first epoch only, over the epochs between. Each figure is the best of
# VAND_RUNS runs (default 5). Prints the ratios engine / rnx2rtkp.
#
#   bench/rtk_vs_rnx2rtkp.sh [build folder]
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/release}
data=${VAND_DATA_DIR:-$src/../shared/data}
runs=${VAND_RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/vand-rtk-rtklib.XXXXXX")
trap 'rm -rf "$work"' EXIT

command -v rnx2rtkp >/dev/null || { echo "rnx2rtkp missing" >&2; exit 1; }
[ -f "$data/rtk/rover_20181004.obs" ] || { echo "sample data missing: $data" >&2; exit 1; }
cmake --build "$build" -j4 --target rtk_pair_feed rtk_replay >/dev/null

"$build/bench/rtk_pair_feed" real "$work/real.feed"
"$build/bench/rtk_replay" time "$work/real.feed" real "$runs" >"$work/engine.txt"

d=$data/rtk
sed 's/^pos1-posmode=.*/pos1-posmode=kinematic/' "$d/static_l1.conf" >"$work/kin.conf"
files=("$d/rover_20181004.obs" "$d/base_20181004.obs" "$d/base_20181004.nav" "$d/rover_20181004.nav")
# Best wall time in seconds of rnx2rtkp with extra options "$@".
best() {
    python3 - "$runs" "$work" "$@" -- "${files[@]}" <<'PY'
import subprocess, sys, time
runs, work = int(sys.argv[1]), sys.argv[2]
rest = sys.argv[3:]
cut = rest.index("--")
opts, files = rest[:cut], rest[cut + 1:]
cmd = ["rnx2rtkp", "-k", work + "/kin.conf", "-o", work + "/out.pos"] + opts + files
t = []
for _ in range(runs):
    t0 = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    t.append(time.perf_counter() - t0)
print(min(t))
PY
}
full=$(best)
epochs=$(grep -vc '^%' "$work/out.pos")
first=$(awk '!/^%/ { print $1, $2; exit }' "$work/out.pos")
one=$(best -ts ${first% *} ${first#* } -te ${first% *} ${first#* })

python3 - "$work/engine.txt" "$full" "$one" "$epochs" <<'PY'
import sys
eng = {}
for line in open(sys.argv[1]):
    k = line.split()
    eng[k[0]] = k[1:]
full, one, epochs = float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
per_epoch = (full - one) / (epochs - 1) * 1e6
pair = float(eng["us_per_pair"][0])
fixed = float(eng["us_per_fixed_pair"][0])
calls = eng["calls"]
print(f"engine: {calls[0]} calls, {calls[2]} pairs reported, {calls[4]} of them fixed")
print(f"engine per reported pair   {pair:8.1f} us")
print(f"engine per fixed pair      {fixed:8.1f} us   (fixed-state call p99 {eng['fixed_call_us'][3]} us)")
print(f"rnx2rtkp per epoch         {per_epoch:8.1f} us   ({epochs} epochs, {full:.3f} s, start-up {one:.3f} s)")
print(f"ratio engine / rnx2rtkp    {pair / per_epoch:8.2f}   fixed state {fixed / per_epoch:.2f}")
PY
