#!/usr/bin/env bash
# Byte-for-byte comparison of two rinfill programs: the built one and an
# older build (a build of an earlier commit). Both run on the real sample
# file and on the benchmark's synthetic files with several interpolation
# intervals and time windows; their output files, console texts and exit
# codes must be identical.
# Usage: bench/rinfill_compare.sh [build folder] [older rinfill]
#   (defaults: build, /tmp/before-build/rinfill/rinfill; VAND_DATA_DIR for
#   the sample data, default ../shared/data beside the project)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
new=$build/rinfill/rinfill
old=${2:-/tmp/before-build/rinfill/rinfill}
data=$(cd "${VAND_DATA_DIR:-$here/../../shared/data}" 2>/dev/null && pwd || echo /nonexistent)
[ -x "$new" ] || { echo "rinfill not built: $new" >&2; exit 1; }
[ -x "$old" ] || { echo "no older rinfill to compare with: $old" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/new" "$work/old"

cases=0
differ=0
# compare <input> <arguments...>: runs both programs in folders of their own
# with the same names, so that the console texts are comparable too.
compare() {
    local in=$1
    shift
    local side prog
    for side in new old; do
        prog=$new
        [ $side = new ] || prog=$old
        rm -f "$work/$side/out.obs"
        (cd "$work/$side" && set +e && "$prog" -i "$in" -o out.obs "$@" > stdout.txt 2> stderr.txt; echo $? > code.txt)
    done
    cases=$((cases + 1))
    local what
    for what in out.obs stdout.txt stderr.txt code.txt; do
        if [ -e "$work/new/$what" ] || [ -e "$work/old/$what" ]; then
            if ! cmp -s "$work/new/$what" "$work/old/$what"; then
                echo "DIFFERS ($what): $(basename "$in") $*"
                differ=$((differ + 1))
                return
            fi
        fi
    done
    local size=-
    [ -e "$work/new/out.obs" ] && size=$(stat -c %s "$work/new/out.obs")
    printf 'same  %-24s %-44s exit %s, %s bytes\n' "$(basename "$in")" "$*" "$(cat "$work/new/code.txt")" "$size"
}

sample=$data/rinex/07590920.05o
if [ -r "$sample" ]; then
    for n in 1 2 3 5 6 10 15 30; do
        compare "$sample" -n "$n"
    done
    compare "$sample" -n 10 -t
    compare "$sample" -n 5 -s 20050402001000 -e 20050402004000
    compare "$sample" -n 7 # no divisor of 30: refused alike
else
    echo "sample data not found ($sample): only the synthetic files are compared" >&2
fi

gen() { python3 "$here/rinfill_gen.py" "$1" "$2" ${4:-} > "$work/$3"; }
gen 1 1 in_1h_1s.obs
gen 1 1 in_1h_1s_mixed.obs mixed
gen 2 30 in_2h_30s_mixed.obs mixed
gen 24 1 in_24h_1s.obs
gen 1 30 in_1h_30s.obs
gen 24 30 in_24h_30s.obs
compare "$work/in_1h_1s.obs" -n 1
compare "$work/in_1h_1s.obs" -n 1 -t
compare "$work/in_24h_1s.obs" -n 1
compare "$work/in_24h_1s.obs" -n 1 -s 20050402060000 -e 20050402120000
for n in 1 2 3 5 10 15 30; do
    compare "$work/in_1h_30s.obs" -n "$n"
done
compare "$work/in_24h_30s.obs" -n 1
compare "$work/in_24h_30s.obs" -n 5
# Seven types on two lines, negative values, blank observations.
compare "$work/in_1h_1s_mixed.obs" -n 1
for n in 1 5 15; do
    compare "$work/in_2h_30s_mixed.obs" -n "$n"
done

echo "$cases cases, $differ differ"
[ "$differ" -eq 0 ]
