#!/usr/bin/env bash
# The player's audio callback per device period at 64, 256 and 1024 frames: a JACK dummy-back-end
# server of its own for each size (real-time scheduling where the system allows it), a gliding
# session looped for SECONDS, every callback timed; then, at 64 frames, a callback that only writes
# silence, for the xruns the machine causes on its own. A benchmark, not a test: it never fails on a
# figure.
#   benchmarks/live_callback.sh [SECONDS]      (default 20; after scripts/test.sh or a release build)
#   PERIODS="64" BASELINE=0 benchmarks/live_callback.sh 600   (some of the sizes only, no baseline)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-20}
bench=build/release/benchmarks/zelvora_live_benchmark
[ -x "$bench" ] || { echo "build first: cmake --build --preset release --target zelvora_live_benchmark" >&2; exit 2; }
. tests/support/jack.sh
trap 'jack_stop' EXIT

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1 /proc/loadavg)"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); command: benchmarks/live_callback.sh $seconds"
for period in ${PERIODS:-64 256 1024}; do
  name="zelvora-bench-$$-$period"
  jack_start "$name" 48000 "$period"
  "$bench" examples/descent.session "$seconds"
  jack_stop "$name"
done
if [ "${BASELINE:-1}" = 1 ]; then
  jack_start "zelvora-bench-$$-silence" 48000 64
  "$bench" - "$seconds"
  jack_stop "zelvora-bench-$$-silence"
fi
