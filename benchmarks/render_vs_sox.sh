#!/usr/bin/env bash
# How long zelvora-render takes for a 10-minute stereo 48 kHz 16-bit file, against sox making the
# same two sines, paired: each run times one of each, back to back, so both see the same machine.
# Then one 24-hour render. A benchmark, not a test: it prints figures and never fails on them.
#   benchmarks/render_vs_sox.sh [RUNS]     (after scripts/install.sh or scripts/test.sh)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
runs=${1:-5}
render=build/release/tools/zelvora-render
[ -x "$render" ] || { echo "build first: cmake --build --preset release" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() {  # seconds COMMAND...: its wall-clock time
  local start end
  start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/pairs"
for _ in $(seq "$runs"); do
  ours=$(seconds "$render" --quiet --force --seconds 600 --rate 48000 --bits 16 --set baseFreq=200 --set binauralFreq=10 "$work/ours.wav")
  sox=$(seconds sox -n -r 48000 -c 2 -b 16 "$work/sox.wav" synth 600 sine 200 sine 210)
  echo "$ours $sox" >>"$work/pairs"
  rm -f "$work/ours.wav" "$work/sox.wav"
done
ours=$(awk '{ print $1 }' "$work/pairs" | median)
sox=$(awk '{ print $2 }' "$work/pairs" | median)
speedup=$(awk '{ print $2 / $1 }' "$work/pairs" | median | xargs printf "%.2f")
day=$(seconds "$render" --quiet --force --seconds 24:00:00 --rate 48000 --bits 16 "$work/day.wav"); rm -f "$work/day.wav"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "date:    $(date -u +%Y-%m-%d)"
echo "zelvora-render, 600 s stereo 48 kHz 16-bit WAV: ${ours} s (median of $runs)"
echo "sox synth, the same file:                       ${sox} s (median of $runs)"
echo "sox time / render time: ${speedup} (median of the $runs paired runs; above 1 is faster than sox)"
echo "zelvora-render, 24 hours stereo 48 kHz 16-bit WAV (RF64): ${day} s"
