#!/usr/bin/env bash
# How long zelvora-render takes for a 10-minute stereo 48 kHz 16-bit file, against sox making the
# same two sines. A benchmark, not a test: it prints figures and never fails on them.
#   benchmarks/render_vs_sox.sh [RUNS]     (after scripts/install.sh or scripts/test.sh)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
runs=${1:-3}
render=build/release/tools/zelvora-render
[ -x "$render" ] || { echo "build first: cmake --build --preset release" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best() {  # best COMMAND...: the fastest of $runs wall-clock times, in seconds
  local fastest=""
  for _ in $(seq "$runs"); do
    local start end t
    start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$fastest" ] || awk -v a="$t" -v b="$fastest" 'BEGIN { exit !(a < b) }'; then fastest=$t; fi
  done
  echo "$fastest"
}

ours=$(best "$render" --quiet --force --seconds 600 --rate 48000 --bits 16 --set baseFreq=200 --set binauralFreq=10 "$work/ours.wav")
sox=$(best sox -n -r 48000 -c 2 -b 16 "$work/sox.wav" synth 600 sine 200 sine 210)
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "date:    $(date -u +%Y-%m-%d)"
echo "zelvora-render, 600 s stereo 48 kHz 16-bit: ${ours} s (best of $runs)"
echo "sox synth, the same file:                   ${sox} s (best of $runs)"
awk -v a="$ours" -v b="$sox" 'BEGIN { printf "render time / sox time: %.2f (below 1 is faster than sox)\n", a / b }'
