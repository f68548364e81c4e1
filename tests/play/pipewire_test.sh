#!/usr/bin/env bash
# zelvora-play into PipeWire, started headless by the test (tests/support/pipewire.sh): a null sink
# takes what is played, pw-record records it from the sink's monitor, and the recording must be what
# zelvora-render writes for the same session, as tests/play/live_test.sh checks for JACK. Through
# PipeWire's JACK (pw-jack), several times in a row, since its links appear only after jack_connect
# returns and a player that judged them too early failed some runs and not others; then through
# PipeWire's ALSA plug-in, and through it once more as PipeWire quits, and as it crashes near the end
# of a short session: the device is lost. Everything
# started here is stopped, even on failure.
#   pipewire_test.sh ZELVORA-PLAY ZELVORA-RENDER [RUNS]
set -uo pipefail
play=$1
render=$2
runs=${3:-5}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../support/pipewire.sh"
. "$here/../support/checks.sh"
work=$(mktemp -d)
recorder=
player=
cleanup() {
  for pid in $player $recorder; do kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  pw_stop
  rm -rf "$work"
}
trap cleanup EXIT

pw_start nullsink || exit 1

# record NAME: what reaches the sink, as 32-bit floats, into NAME.wav until stop_recording.
record() {
  pw-record --target nullsink -P '{ stream.capture.sink=true }' --format f32 --rate 48000 --channels 2 "$work/$1.wav" 2>/dev/null &
  recorder=$!
  # The recorder plays its part once its stream is linked to the sink's monitor.
  for _ in $(seq 100); do pw-link -l 2>/dev/null | grep -q 'nullsink:monitor_FR' && return 0; sleep 0.1; done
  fail "pw-record did not start"
}
stop_recording() {
  sleep 0.3 # the last periods on their way through the graph
  kill -INT "$recorder" 2>/dev/null
  wait "$recorder" 2>/dev/null
  recorder=
}

cat >"$work/live.session" <<'EOF2'
seconds 3
set baseFreq=220
set levelDb=-12
glide 2 binauralFreq=6
at 1 levelDb=-6
EOF2
"$render" --quiet --session "$work/live.session" --type raw --bits 32 - >"$work/reference.f32" 2>"$work/err.txt" \
  || fail "the reference render: $(cat "$work/err.txt")"

# check NAME PERIOD: every period of the recording NAME.wav is the render's samples at its place; as
# in the JACK test, xruns of a busy machine may lose a few periods (PipeWire runs without real-time
# scheduling here), no more.
check() {
  plays_as_rendered "$1" "$work/$1.wav" "$work/reference.f32" "$2" $((3 * 48000 / $2 - 8)) 8
}

# --- Through PipeWire's JACK, run after run -------------------------------------------------------------
for run in $(seq "$runs"); do
  record "jack$run"
  pw-jack "$play" --driver jack --device nullsink --session "$work/live.session" 2>"$work/err.txt"
  got=$?
  stop_recording
  period=$(sed -n 's/^playing on JACK "nullsink" at 48000 Hz, \([0-9]*\) frames per period$/\1/p' "$work/err.txt")
  if [ "$got" != 0 ] || [ -z "$period" ]; then
    fail "run $run through pw-jack: exit $got: $(cat "$work/err.txt")"
    continue
  fi
  check "jack$run" "$period"
done

# --- Through PipeWire's ALSA plug-in, ALSA's default device where it is installed -------------------
if "$play" --list-devices 2>/dev/null | grep -q 'PipeWire'; then
  record alsa
  "$play" --session "$work/live.session" 2>"$work/err.txt"
  got=$?
  stop_recording
  period=$(sed -n 's/^playing on ALSA ".*" at 48000 Hz, \([0-9]*\) frames per period$/\1/p' "$work/err.txt")
  [ "$got" = 0 ] && [ -n "$period" ] && check alsa "$period" || fail "through PipeWire's ALSA plug-in: exit $got: $(cat "$work/err.txt")"
else
  echo "note: PipeWire's ALSA plug-in (pipewire-alsa) is not installed: not played through it"
fi

# --- Through ALSA, a device whose server quits ----------------------------------------------------------
# PipeWire's ALSA plug-in then fails every write as an underrun, and the device calls again at once:
# the player must end with exit 15 and say why, within 8 s, not race through the session. (The watchdog
# judges the device in rounds of up to a second after its 2 s or 3 s of grace, and lets it go for half
# a second more: about 4.5 s at most, which a loaded machine stretches.)
if "$play" --list-devices 2>/dev/null | grep -q 'PipeWire'; then
  "$play" --seconds 1:00:00 --quiet 2>"$work/err.txt" &
  player=$!
  sleep 2
  pw_stop
  for _ in $(seq 80); do kill -0 "$player" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$player" 2>/dev/null && fail "the player went on for 8 s after PipeWire quit under its ALSA device"
  wait "$player"
  got=$?
  player=
  [ "$got" = 15 ] && grep -q 'stopped playing' "$work/err.txt" && [ "$(wc -l <"$work/err.txt")" = 1 ] \
    || fail "PipeWire quitting under ALSA: exit $got, $(cat "$work/err.txt")"
fi

# --- The same, with the session near its end when it goes ----------------------------------------------
# A dead device takes what is left of a 60 s session in about a second, inside the grace the player
# gives a failing device: the end it reaches so is no end, and it must still say the device is lost.
if "$play" --list-devices 2>/dev/null | grep -q 'PipeWire' && pw_start nullsink; then
  "$play" --seconds 60 --quiet 2>"$work/err.txt" &
  player=$!
  sleep 3
  pw_crash
  for _ in $(seq 80); do kill -0 "$player" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$player" 2>/dev/null && fail "the player went on for 8 s after PipeWire crashed under its ALSA device"
  wait "$player"
  got=$?
  player=
  [ "$got" = 15 ] && grep -q 'stopped playing' "$work/err.txt" && [ "$(wc -l <"$work/err.txt")" = 1 ] \
    || fail "PipeWire crashing under ALSA near the end of a session: exit $got, $(cat "$work/err.txt")"
  pw_stop
fi

finish "PipeWire: $runs runs through pw-jack$( [ -e "$work/alsa.wav" ] && echo " and one through its ALSA plug-in") played what the render writes"
