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
results=$(mktemp)
cleanup() {
  for pid in $child $running; do kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  jack_stop
  rm -f "$results"
}
trap cleanup EXIT

# CPU nanoseconds and context switches of all of PID's threads so far.
usage() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%d ", n }'; cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n }'; }

# turn NAME PID: adds "NAME nanoseconds switches" over one turn, after settling.
measure() {
  local name=$1 pid=$2 t0 s0 t1 s1
  sleep "$settle"
  read -r t0 s0 < <(usage "$pid")
  sleep "$turn"
  read -r t1 s1 < <(usage "$pid")
  echo "$name $((t1 - t0)) $((s1 - s0))" >>"$results"
}

stop() { for pid in $child $running; do kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; done; child= running=; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1 /proc/loadavg)"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); command: benchmarks/player_cost.sh $seconds"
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

awk -v d="$seconds" '
  { cpu[$1] += $2; sw[$1] += $3 }
  END {
    split("simple quiet status", order, " ")
    names["simple"] = "jack_simple_client"; names["quiet"] = "zelvora-play --quiet"; names["status"] = "zelvora-play, status line on"
    for (i = 1; i <= 3; i++) {
      k = order[i]
      printf "%-30s %6.3f %% of a core  %6.1f switches/s", names[k], 100 * cpu[k] / 1e9 / d, sw[k] / d
      if (k != "simple") printf "   %.2fx the CPU, %.2fx the switches", cpu[k] / cpu["simple"], sw[k] / sw["simple"]
      printf "\n"
    }
  }' "$results"
