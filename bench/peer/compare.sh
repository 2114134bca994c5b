#!/usr/bin/env bash
# Side-by-side wall times of a whole spurgear run and the peer's headless run of the same gear
# (FreeCAD's PartDesign involute gear, padded, checked with isValid(), saved as STEP):
# alternating runs, median of five, and each program's peak memory.
# Usage: bench/peer/compare.sh [path/to/spurgear] [teeth...]   (needs freecadcmd: apt-get install freecad)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
spurgear="${1:-$here/../../build/spurgear}"
shift || true
sizes=("${@:-48 240}")
work="$(mktemp -d "${TMPDIR:-/tmp}/spurgear_peer_XXXXXX")"
trap 'rm -rf "$work"' EXIT
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for teeth in ${sizes[@]}; do
    : > "$work/ours" ; : > "$work/peer"
    for run in 1 2 3 4 5; do
        /usr/bin/time -f "%e %M" -a -o "$work/ours" "$spurgear" --system 2 --teeth "$teeth" \
            --pitch-diameter "$(awk -v n="$teeth" 'BEGIN {print n / 4}')" --length 2 -o "$work/ours.step" >/dev/null 2>&1
        PEER_TEETH="$teeth" PEER_OUT="$work/peer.step" /usr/bin/time -f "%e %M" -a -o "$work/peer" \
            freecadcmd "$here/peer_gear.py" >/dev/null 2>&1
    done
    ours=$(cut -d' ' -f1 "$work/ours" | median); peer=$(cut -d' ' -f1 "$work/peer" | median)
    ours_kb=$(cut -d' ' -f2 "$work/ours" | median); peer_kb=$(cut -d' ' -f2 "$work/peer" | median)
    awk -v n="$teeth" -v o="$ours" -v p="$peer" -v ok="$ours_kb" -v pk="$peer_kb" \
        'BEGIN {printf "%5d teeth: spurgear %.3f s (%d MB), peer %.3f s (%d MB), ratio %.1fx\n", n, o, ok / 1024, p, pk / 1024, p / o}'
done
