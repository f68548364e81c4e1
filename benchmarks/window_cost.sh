#!/usr/bin/env bash
# What the player's window costs beside zelvora-play: on one JACK server of its own (jackd's dummy
# back end, 48 kHz, 256 frames) and a virtual display of its own (Xvfb), a session with every layer
# (two voices, pink noise, music under them) played by zelvora-play --quiet, and by zelvora-player in
# front (its window shown) and in the background (its window unmapped, so that nothing of it is on
# screen), each alone, in turns of SECONDS/3; from /proc, after a few seconds to settle, the CPU time
# of all the program's threads (schedstat, nanoseconds) and their context switches (each a wake-up),
# and the window's resident memory at the start and end of its turns. Prints each, and the window's
# figures as multiples of zelvora-play's. With MINUTES, the window then plays in front for that long
# and its resident memory is printed once a minute. A benchmark, not a test: it never fails on a
# figure.
#   benchmarks/window_cost.sh [SECONDS [MINUTES]]      (default 60 and none; after a release build)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}
minutes=${2:-0}
turns=3
turn=$(awk -v s="$seconds" -v t="$turns" 'BEGIN { print s / t }')
settle=4
play=build/release/tools/zelvora-play
window=build/release/tools/zelvora-player
[ -x "$play" ] && [ -x "$window" ] || { echo "build first: cmake --build --preset release" >&2; exit 2; }
for tool in Xvfb xdotool import sox; do command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh --tests)" >&2; exit 2; }; done
. tests/support/jack.sh
work=$(mktemp -d)
running=
display_pid=
cleanup() {
  # under set -e, a wait that returns the signal's status would end the cleanup before the server
  for pid in $running $display_pid; do kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  jack_stop
  rm -rf "$work"
}
trap cleanup EXIT

. benchmarks/support/cost.sh
cost_results=$work/results
rss() { awk '/VmRSS/ { print $2 }' /proc/"$1"/status; }
# Each thread's "TID nanoseconds switches" so far.
threads() { for t in /proc/"$1"/task/*; do echo "${t##*/} $(cut -d' ' -f1 "$t/schedstat") $(awk '/ctxt_switches/ { n += $2 } END { print n }' "$t/status")"; done | sort; }
stop() { [ -z "$running" ] || { kill -TERM "$running" 2>/dev/null; wait "$running" 2>/dev/null || true; running=; }; }

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
display_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
jack_start "zelvora-window-cost-$$" 48000 256 --no-realtime

sox -n -r 44100 -c 2 -b 16 "$work/music.flac" synth 600 sine 330 sine 440 gain -12
cat >"$work/layers.session" <<EOF2
# Every layer: two voices, pink noise and music under them
seconds $((minutes > 25 ? minutes + 5 : 30)):00
set baseFreq=200
set levelDb=-20
glide 30:00 binauralFreq=4
voice upper
set upper.baseFreq=300
set upper.levelDb=-24
noise pink
set noise.levelDb=-40
mix $work/music.flac
set mix.levelDb=-20
EOF2

# Starts the window on the session and clicks its Play: sets running and id.
play_in_window() {
  "$window" --driver jack "$work/layers.session" >/dev/null 2>&1 &
  running=$!
  id=
  for _ in $(seq 150); do id=$(xdotool search --onlyvisible --name "ZelvoraFree Player" 2>/dev/null | head -1 || true); [ -n "$id" ] && break; sleep 0.1; done
  [ -n "$id" ] || { echo "no window" >&2; exit 1; }
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root "$work/shot.png"
  read -r px py < <(python3 tests/player/screen.py layout "$work/shot.png" "$X" "$Y" "$WIDTH" "$HEIGHT" | awk '$1 == "play" { print $2, $3 }')
  xdotool mousemove --window "$id" "$px" "$py" click 1
}

cost_header benchmarks/window_cost.sh "${@:-$seconds}"
echo "server: jackd -d dummy -r 48000 -p 256 --no-realtime; each ${seconds} s, in $turns turns"

for _ in $(seq "$turns"); do
  "$play" --driver jack --quiet --session "$work/layers.session" 2>/dev/null &
  running=$!
  sleep "$settle"
  cost_measure play "$running"
  stop

  play_in_window
  sleep "$settle"
  echo "rss $(rss "$running")" >>"$work/memory"
  threads "$running" >"$work/threads-before"
  cost_measure front "$running"
  threads "$running" >"$work/threads-after"
  echo "$running" >"$work/window-pid"
  # the listener works elsewhere: the mouse leaves the window before it goes out of sight
  xdotool mousemove 1279 899
  xdotool windowunmap "$id"
  sleep 1
  threads "$running" >"$work/back-before"
  cost_measure back "$running"
  threads "$running" >"$work/back-after"
  echo "rss $(rss "$running")" >>"$work/memory"
  stop
done

cost_report "$seconds" 34 "play:zelvora-play --quiet" "front:zelvora-player, in front" "back:zelvora-player, in the background"
awk '{ printf "%s%d", (NR == 1 ? "zelvora-player resident memory (KiB), start and end of each turn: " : (NR % 2 ? ", " : " to ")), $2 } END { print "" }' "$work/memory"
for side in front back; do
  if [ "$side" = front ]; then echo "zelvora-player in front, per thread over its last turn:"; else echo "in the background:"; fi
  before=$work/threads-before after=$work/threads-after
  [ "$side" = front ] || { before=$work/back-before after=$work/back-after; }
  join "$before" "$after" | awk -v d="$turn" -v main="$(cat "$work/window-pid")" '
    { printf "  thread %-8s %6.3f %% of a core  %7.1f switches/s%s\n", $1, 100 * ($4 - $2) / 1e9 / d, ($5 - $3) / d, $1 == main ? "  (message thread)" : "" }'
done

if [ "$minutes" -gt 0 ]; then
  play_in_window
  sleep "$settle"
  printf "zelvora-player in front for %d minutes, resident memory (KiB) each minute from the start:" "$minutes"
  for m in $(seq 0 "$minutes"); do
    [ "$m" -eq 0 ] || sleep 60
    kill -0 "$running" 2>/dev/null || { echo; echo "the window ended after $m minutes" >&2; exit 1; }
    printf " %d" "$(rss "$running")"
  done
  echo
  stop
fi
