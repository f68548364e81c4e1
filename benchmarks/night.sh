#!/usr/bin/env bash
# A night's playing: zelvora-play plays MINUTES of a session into a JACK server of its own (jackd's
# dummy back end, 48 kHz, 256 frames). Its resident memory is read once a minute of audio; the
# growth after the first minute is printed, and the frames it played must be exactly the plan's (no
# drift, nothing lost or doubled). jackd2's dummy back end cannot run faster than the clock (its -w
# sets the period from the time it waits, so a cycle still takes its frames' time); FAST=1 puts the
# server in freewheel mode instead, where cycles follow one another as fast as the clients finish:
# the player's callback then outruns the ring, so most periods are partly silent, but the frames
# played must still be the plan's exactly. Then the render of the eight-hour example
# (examples/night.session) into a pipe, its memory read every second; and that session's last
# minute played with --from. A benchmark: it prints figures, and ends with 1 only where played
# frames differ from the plan.
#   benchmarks/night.sh [MINUTES]       (default 120: two hours, in real time)
#   FAST=1 benchmarks/night.sh 120      (two hours in freewheel mode, in minutes)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
minutes=${1:-120}
play=build/release/tools/zelvora-play
render=build/release/tools/zelvora-render
[ -x "$play" ] && [ -x "$render" ] || { echo "build first: cmake --build --preset release --target zelvora-play zelvora-render" >&2; exit 2; }
. tests/support/jack.sh
work=$(mktemp -d)
running=
cleanup() {
  [ -z "$running" ] || { kill -TERM "$running" 2>/dev/null; wait "$running" 2>/dev/null; }
  jack_stop
  rm -rf "$work"
}
trap cleanup EXIT

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1 /proc/loadavg)"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); command: $([ "${FAST:-0}" = 1 ] && echo "FAST=1 ")benchmarks/night.sh $minutes"
jack_start "zelvora-night-$$" 48000 256 --no-realtime || exit 2
frames=$((minutes * 60 * 48000))

# --- Playing: resident memory each minute of audio --------------------------------------------------
start=$(date +%s.%N)
# Theta gliding down to delta over the first half, as a night's session does, then holding.
"$play" --driver jack --preset "Meditation (Theta 6 Hz)" --set levelDb=-22 --fade-in 30 --fade-out 1:00 \
  --glide "$((minutes * 30))" binauralFreq=2 --seconds "$((minutes * 60))" 2>"$work/err.txt" &
running=$!
if [ "${FAST:-0}" = 1 ]; then
  sleep 1
  jack_freewheel yes >/dev/null
fi
: >"$work/rss.txt"
while kill -0 "$running" 2>/dev/null; do
  # Sampled by wall time, twice a second; the server's pace is steady, so wall time converts to
  # minutes of audio in proportion.
  value=$(rss "$running")
  [ -n "$value" ] && echo "$(date +%s.%N) $value" >>"$work/rss.txt"
  sleep 0.5
done
got=0
wait "$running" || got=$?
running=
end=$(date +%s.%N)
cat "$work/err.txt"
played=$(sed -n 's/^played .* (\([0-9]*\) frames).*/\1/p' "$work/err.txt")
awk -v s="$start" -v e="$end" -v n="$minutes" -v most=0 '
  { t = $1 - s; wall = e - s; audio = t / wall * n; m = int(audio); if (!(m in seen)) { seen[m] = 1; rss[m] = $2; last = m }
    # The baseline: the first reading past the first minute of audio and the first 2 s, by when the
    # player has loaded the plug-in, filled its ring and joined the server.
    if (base == "" && audio >= 1 && t >= 2) base = $2
    if (base != "" && $2 - base > most) most = $2 - base }
  END {
    printf "played %d minutes of audio in %.1f s of wall time (%.1f times real time)\n", n, e - s, n * 60 / (e - s)
    printf "resident memory each minute of audio (KiB):"
    for (m = 0; m <= last; m++) if (m in rss) printf " %d", rss[m]
    printf "\n"
    printf "growth after the first minute: %d KiB (%.2f MiB)\n", most, most / 1024
  }' "$work/rss.txt"
echo "frames played: ${played:-?}; the plan: $frames; exit $got"
verdict=0
[ "$got" = 0 ] && [ "${played:-}" = "$frames" ] || verdict=1
[ "${FAST:-0}" = 1 ] && jack_freewheel no >/dev/null

# --- The eight-hour example's last minute, resumed there, on the same fast server -------------------
"$play" --driver jack --session examples/night.session --from 7:59:00 2>&1 | sed 's/^/the last minute of examples\/night.session (--from 7:59:00): /' | tail -1
jack_stop

# --- The eight-hour example: rendered into a pipe, resident memory every second ---------------------
start=$(date +%s.%N)
"$render" --quiet --session examples/night.session --type raw - 2>"$work/err.txt" | wc -c >"$work/bytes.txt" &
sleep 0.2
renderer=$(pgrep -n -x zelvora-render -P $$ || true)
: >"$work/rss.txt"
while [ -n "$renderer" ] && kill -0 "$renderer" 2>/dev/null; do
  value=$(rss "$renderer")
  [ -n "$value" ] && echo "$value" >>"$work/rss.txt"
  sleep 1
done
wait
echo "rendered examples/night.session (8 h) to a pipe: $(cat "$work/bytes.txt") bytes ($(awk '{ print $1 / 4 / 48000 / 3600 }' "$work/bytes.txt") h of 16-bit stereo at 48 kHz) in $(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }') s"
awk 'NR == 1 { first = $1; low = $1; high = $1 } { if ($1 < low) low = $1; if ($1 > high) high = $1 }
     END { printf "render resident memory every second (KiB): from %d to %d, %d samples, growth %d KiB\n", low, high, NR, high - first }' "$work/rss.txt"

exit $verdict
