# A private JACK server on the dummy back end, for tests that play live; sourced by them.
#   jack_start NAME  starts `jackd -d dummy` (48 kHz, 512-frame periods) as the server NAME, waits until
#                    it takes clients, and points the clients started after it at it
#                    (JACK_DEFAULT_SERVER; JACK_NO_START_SERVER, so none starts a server of its own)
#   jack_stop        stops it and waits for it to exit; safe to call again, or before any start
# Call jack_stop from the test's EXIT trap: jack_start turns INT, TERM and HUP into an exit so that the
# trap runs on them too.
jack_pid=""
jack_log=""

jack_start() {
  local name=$1
  export JACK_DEFAULT_SERVER="$name" JACK_NO_START_SERVER=1
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  jack_log=$(mktemp)
  jackd --no-realtime --name "$name" -d dummy -r 48000 -p 512 >"$jack_log" 2>&1 &
  jack_pid=$!
  if ! timeout 15 jack_wait --server "$name" --wait >/dev/null 2>&1 || ! kill -0 "$jack_pid" 2>/dev/null; then
    echo "jack_start: the JACK server $name did not start:" >&2
    cat "$jack_log" >&2
    jack_stop
    return 1
  fi
}

jack_stop() {
  if [ -n "$jack_pid" ]; then
    kill "$jack_pid" 2>/dev/null
    local tries=50
    while kill -0 "$jack_pid" 2>/dev/null && [ "$tries" -gt 0 ]; do
      sleep 0.1
      tries=$((tries - 1))
    done
    kill -KILL "$jack_pid" 2>/dev/null
    wait "$jack_pid" 2>/dev/null
    jack_pid=""
  fi
  [ -z "$jack_log" ] || rm -f "$jack_log"
  jack_log=""
}
