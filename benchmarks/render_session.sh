#!/usr/bin/env bash
# How long zelvora-render takes for a 20-minute session that changes over time (examples/descent.session:
# two glides of the beat, a hold, fades) against the same 20 minutes at one fixed setting, both as
# 48 kHz 16-bit WAV. Paired runs, median of each. A benchmark, not a test: it never fails on a figure.
#   benchmarks/render_session.sh [RUNS]     (after scripts/install.sh or scripts/test.sh)
# ZELVORA_RENDER names another build's zelvora-render (benchmarks/hardening.sh).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
runs=${1:-5}
render=${ZELVORA_RENDER:-build/release/tools/zelvora-render}
[ -x "$render" ] || { echo "build first: cmake --build --preset release" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fixed=(--quiet --force --seconds 20:00 --preset 1 --set levelDb=-20 "$work/fixed.wav")
session=(--quiet --force --session examples/descent.session "$work/session.wav")

seconds() {  # seconds COMMAND...: wall-clock time and CPU time (user + system) of one run
  /usr/bin/time -o "$work/time" -f "%e %U %S" "$@" >/dev/null
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/fixed.t"; : >"$work/session.t"
for _ in $(seq "$runs"); do
  seconds "$render" "${fixed[@]}" >>"$work/fixed.t"
  seconds "$render" "${session[@]}" >>"$work/session.t"
done
fw=$(cut -d' ' -f1 "$work/fixed.t" | median); fc=$(cut -d' ' -f2 "$work/fixed.t" | median)
sw=$(cut -d' ' -f1 "$work/session.t" | median); sc=$(cut -d' ' -f2 "$work/session.t" | median)
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1 /proc/loadavg)"
echo "date:    $(date -u +%Y-%m-%d)"
echo "fixed 20:00 render:       ${fw} s wall, ${fc} s CPU (median of $runs)"
echo "descent.session (20:00):  ${sw} s wall, ${sc} s CPU (median of $runs)"
awk -v a="$sw" -v b="$fw" -v c="$sc" -v d="$fc" 'BEGIN { printf "session / fixed: %.2f wall, %.2f CPU\n", a / b, c / d }'
