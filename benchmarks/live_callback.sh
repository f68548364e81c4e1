#!/usr/bin/env bash
# The player's audio callback per device period at 64, 256 and 1024 frames: a JACK dummy-back-end
# server of its own for each size (real-time scheduling where the system allows it), a gliding
# session looped for SECONDS, every callback timed; then, at 64 frames, a callback that only writes
# silence, for the xruns the machine causes on its own. A benchmark, not a test: it never fails on a
# figure.
#   benchmarks/live_callback.sh [SECONDS]      (default 20; after scripts/test.sh or a release build)
#   PERIODS="64" BASELINE=0 benchmarks/live_callback.sh 600   (some of the sizes only, no baseline)
#   SESSION=FILE benchmarks/live_callback.sh                    (another session; LAYERS=1: one made
#                                                                here with every kind of layer on)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-20}
bench=build/release/benchmarks/zelvora_live_benchmark
[ -x "$bench" ] || { echo "build first: cmake --build --preset release --target zelvora_live_benchmark" >&2; exit 2; }
. tests/support/jack.sh
work=$(mktemp -d)
trap 'jack_stop; rm -rf "$work"' EXIT
session=${SESSION:-examples/descent.session}
if [ "${LAYERS:-0}" = 1 ]; then
  # Two voices, isochronic pulses, a pink bed and a looped 44.1 kHz FLAC, every level gliding.
  sox -n -r 44100 -c 2 -b 16 "$work/music.flac" synth 20 pluck 220 pluck 330 gain -6
  session="$work/layers.session"
  printf '%s\n' "seconds 2:00" "speakers isochronic" "set levelDb=-24" "glide 2:00 binauralFreq=6" \
    "voice upper" "set upper.baseFreq=300" "set upper.levelDb=-24" "glide 2:00 upper.binauralFreq=12" \
    "noise pink" "set noise.levelDb=-36" "glide 2:00 noise.levelDb=-30" \
    "mix music.flac" "set mix.levelDb=-12" "glide 2:00 mix.levelDb=-18" >"$session"
fi

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1 /proc/loadavg)"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); command: benchmarks/live_callback.sh $seconds"
for period in ${PERIODS:-64 256 1024}; do
  name="zelvora-bench-$$-$period"
  jack_start "$name" 48000 "$period"
  "$bench" "$session" "$seconds"
  jack_stop "$name"
done
if [ "${BASELINE:-1}" = 1 ]; then
  jack_start "zelvora-bench-$$-silence" 48000 64
  "$bench" - "$seconds"
  jack_stop "zelvora-bench-$$-silence"
fi
