#!/usr/bin/env bash
# What playing costs the machine, beside the simplest JACK client: on one JACK server of its own
# (jackd's dummy back end, 48 kHz, 256 frames), jack_simple_client, zelvora-play with the status line
# off (--quiet) and zelvora-play with it on (on a terminal, through script), each alone, in turns of
# SECONDS/3 until each has had SECONDS (turns even out a machine whose load drifts), measured from
# /proc after a few seconds to settle: the CPU time of all the program's threads (schedstat, in
# nanoseconds) and their context switches, voluntary and not. Prints each, and zelvora-play's figures
# as multiples of the simple client's. A benchmark, not a test: it never fails on a figure.
#   benchmarks/player_cost.sh [SECONDS]      (default 60; after a release build)
#   REALTIME=1 benchmarks/player_cost.sh     (jackd with real-time scheduling, where allowed)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}
turns=3
turn=$(awk -v s="$seconds" -v t="$turns" 'BEGIN { print s / t }')
settle=3
play=build/release/tools/zelvora-play
[ -x "$play" ] || { echo "build first: cmake --build --preset release --target zelvora-play" >&2; exit 2; }
command -v jack_simple_client >/dev/null || { echo "jack_simple_client is missing (Debian: jackd2)" >&2; exit 2; }
. tests/support/jack.sh
running=
child=
cost_results=$(mktemp)
cleanup() {
  for pid in $child $running; do kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  jack_stop
  rm -f "$cost_results"
}
trap cleanup EXIT
. benchmarks/support/cost.sh

# measure NAME PID: one turn, after settling.
measure() { sleep "$settle"; cost_measure "$@"; }

stop() { for pid in $child $running; do kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; done; child= running=; }

cost_header benchmarks/player_cost.sh "$seconds"
server="zelvora-cost-$$"
if [ "${REALTIME:-0}" = 1 ]; then jack_start "$server" 48000 256; else jack_start "$server" 48000 256 --no-realtime; fi
echo "server: jackd -d dummy -r 48000 -p 256$([ "${REALTIME:-0}" = 1 ] || echo ' --no-realtime'); each program ${seconds} s, in $turns turns"

length=$(awk -v t="$turn" -v s="$settle" 'BEGIN { print int(t + s + 30) }')
for _ in $(seq "$turns"); do
  jack_simple_client >/dev/null 2>&1 &
  running=$!
  measure simple "$running"
  stop

  "$play" --driver jack --quiet --preset 2 --seconds "$length" 2>/dev/null &
  running=$!
  measure quiet "$running"
  stop

  # On a terminal the status line shows; script gives the player one, as its child.
  script -qec "exec $play --driver jack --preset 2 --seconds $length" /dev/null >/dev/null 2>&1 &
  running=$!
  for _ in $(seq 50); do child=$(cat /proc/"$running"/task/*/children 2>/dev/null | awk '{ print $1 }'); [ -n "$child" ] && break; sleep 0.1; done
  measure status "$child"
  stop
done

cost_report "$seconds" 30 "simple:jack_simple_client" "quiet:zelvora-play --quiet" "status:zelvora-play, status line on"
