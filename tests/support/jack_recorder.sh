# What a test that plays into a JACK server of its own and records it shares: checks.sh and jack.sh,
# a throw-away folder $work, jack_capture as the recorder, and an EXIT trap that stops what the test
# started, the recorder and every server, and removes $work, even on failure. Source this file, then:
#
#   stop_on_exit NAME...       on exit, stop the process whose id each variable NAME then holds
#                              (empty: none), or call the function NAME, in this order, before the
#                              recorder and the servers
#   record NAME                jack_capture (the device "jack_capture") records whatever reaches its
#                              inputs into $work/NAME.wav, as 32-bit floats, until stop_recording
#   stop_recording

. "$(dirname "${BASH_SOURCE[0]}")/jack.sh"
. "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

work=$(mktemp -d)
recorder=
_stopped_on_exit=()

stop_on_exit() { _stopped_on_exit+=("$@"); }

_stop_everything() {
  local name pid
  for name in "${_stopped_on_exit[@]}" recorder; do
    if declare -F "$name" >/dev/null; then
      "$name"
      continue
    fi
    pid=${!name:-}
    [ -z "$pid" ] || { kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; }
  done
  jack_stop
  rm -rf "$work"
}
trap _stop_everything EXIT

record() {
  jack_capture --daemon --manual-connections --channels 2 --bitdepth FLOAT --format wav "$work/$1.wav" &
  recorder=$!
  for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q '^jack_capture:input2$' && return 0; sleep 0.1; done
  fail "jack_capture did not start"
}

stop_recording() {
  kill -INT "$recorder" 2>/dev/null
  wait "$recorder" 2>/dev/null
  recorder=
}
