# A JACK server of its own for a test: jackd's dummy back end, which needs no sound card, under a name
# no other test or user shares. Source this file, then:
#
#   jack_start NAME [RATE] [PERIOD] [JACKD-OPTION...] [-- DUMMY-OPTION...]
#                                                       start server NAME (default 48000 Hz, 256 frames),
#                                                       wait until it answers, export JACK_DEFAULT_SERVER
#   jack_stop [NAME]                                    stop server NAME (default: every one started here)
#
# jack_stop is safe in an EXIT trap and under set -e: it may run twice, for a server that never
# started, and keeps $?.
#   trap 'jack_stop' EXIT
#   jack_start "mytest-$$" 48000 128 || exit 1
# JACKD-OPTIONs go before the back end's: --no-realtime, for one, where real-time scheduling is not
# allowed. DUMMY-OPTIONs go to the dummy back end: -w MICROSECONDS, for one, waits that long per
# cycle instead of a period, so that audio plays faster (or slower) than the clock.

declare -gA _jack_servers=()

jack_start() {
  local name=$1 rate=${2:-48000} period=${3:-256}
  shift $(($# < 3 ? $# : 3))
  command -v jackd >/dev/null || { echo "jack_start: jackd is not installed (Debian: jackd2)" >&2; return 1; }
  local log options=() dummy=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ $# -eq 0 ] || { shift; dummy=("$@"); }
  log=$(mktemp)
  jackd --name "$name" "${options[@]}" -d dummy -r "$rate" -p "$period" "${dummy[@]}" >"$log" 2>&1 &
  _jack_servers[$name]=$!
  local tries=0
  until JACK_DEFAULT_SERVER=$name jack_lsp >/dev/null 2>&1; do
    if ! kill -0 "${_jack_servers[$name]}" 2>/dev/null || [ $((tries += 1)) -gt 100 ]; then
      echo "jack_start: server $name did not start:" >&2
      cat "$log" >&2
      rm -f "$log"
      jack_stop "$name"
      return 1
    fi
    sleep 0.1
  done
  rm -f "$log"
  # Clients started after this talk to this server, and none starts a server of its own.
  export JACK_DEFAULT_SERVER=$name JACK_NO_START_SERVER=1
}

jack_stop() {
  local status=$? name pid names=("$@")
  [ $# -gt 0 ] || names=("${!_jack_servers[@]}")
  for name in "${names[@]}"; do
    pid=${_jack_servers[$name]:-}
    unset "_jack_servers[$name]"
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2>/dev/null || true
    # A server that does not stop within 15 s is killed: nothing outlives the test. A killed jackd
    # keeps its slot in JACK's registry, which holds eight servers in all, so it is given time: one
    # woken from SIGSTOP takes about 6 s to stop.
    for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  return $status
}
