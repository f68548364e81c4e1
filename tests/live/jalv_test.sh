#!/usr/bin/env bash
# ZelvoraFree live, in jalv (the LV2 reference host) on a private JACK server with the dummy back end:
# stopped it is silent; JACK's transport rolling, it plays its tones; a factory preset applied from
# jalv's console, stopped or rolling, it plays that preset's beat. jack_capture records the plug-in's
# outputs and each take is measured on its own. Everything started here is stopped on any exit.
#   jalv_test.sh PATH/TO/ZelvoraFree.lv2 URI
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../support/checks.sh"
bundle=$1
uri=$2
work=$(mktemp -d)

for tool in jackd jack_wait jack_lsp jack_transport jack_capture jalv sox python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool missing (scripts/setup.sh --tests installs it)"; exit 1; }
done
. "$here/../support/jack.sh"

jalv_pid=""
cleanup() {
  exec 3>&- 2>/dev/null
  if [ -n "$jalv_pid" ]; then
    kill "$jalv_pid" 2>/dev/null
    wait "$jalv_pid" 2>/dev/null
  fi
  jack_stop
  rm -rf "$work"
}
trap cleanup EXIT
# Stopped from outside, it cleans up too.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Only this bundle and the LV2 vocabularies, never a copy installed elsewhere.
mkdir -p "$work/path"
cp -R "$bundle" "$work/path/"
export LV2_PATH="$work/path:/usr/lib/lv2"

jack_start "zelvora-live-$$" 48000 512 --no-realtime || exit 1

# jalv reads its console commands from a pipe that stays open until the end (fd 3); closing it ends jalv.
mkfifo "$work/console"
stdbuf -oL jalv -n zelvora "$uri" <"$work/console" >"$work/jalv.txt" 2>&1 &
jalv_pid=$!
exec 3>"$work/console"
for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -qx "zelvora:audio_out_2" && break
  kill -0 "$jalv_pid" 2>/dev/null || break
  sleep 0.1
done
jack_lsp 2>/dev/null | grep -qx "zelvora:audio_out_2" || { cat "$work/jalv.txt"; fail "jalv shows no outputs"; exit 1; }

transport() { echo "$1" | jack_transport >/dev/null 2>&1 || fail "jack_transport $1"; }
console() { echo "$1" >&3; sleep 1; }  # jalv applies a command on its own thread

# take NAME SECONDS LEFT_HZ RIGHT_HZ PEAK: records the outputs for SECONDS and checks what they hold
# after the first quarter second (0 Hz and peak 0: silence).
take() {
  local name=$1 seconds=$2 left=$3 right=$4 peak=$5 l r pl pr
  jack_capture -d "$seconds" -dc -ns -p zelvora:audio_out_1 -p zelvora:audio_out_2 "$work/$name.wav" \
    >"$work/capture.txt" 2>&1 || { cat "$work/capture.txt"; fail "$name: jack_capture failed"; return; }
  read -r l r pl pr < <(python3 "$here/tones.py" "$work/$name.wav" 0.25)
  echo "$name: left $l Hz, right $r Hz, beat $(awk -v l="$l" -v r="$r" 'BEGIN { printf "%.4f", r - l }') Hz, peaks $pl $pr"
  near "$l" "$left" 0.01 && near "$r" "$right" 0.01 || fail "$name: tones $l and $r Hz, expected $left and $right Hz"
  near "$pl" "$peak" 0.0005 && near "$pr" "$peak" 0.0005 || fail "$name: peaks $pl and $pr, expected $peak"
}
peak24=$(awk 'BEGIN { print 10 ^ (-24 / 20) }')

take "stopped at start" 1 0 0 0
transport play
sleep 0.5
take "rolling" 2 200 220 "$peak24"
transport stop
sleep 0.5
take "stopped" 1 0 0 0
console "preset $uri:preset:relaxation"
transport play
sleep 0.5
take "Relaxation, applied stopped" 2 200 210 "$peak24"
console "preset $uri:preset:meditation"
take "Meditation, applied rolling" 2 200 206 "$peak24"
transport stop
console "presets"

exec 3>&-
for _ in $(seq 50); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$jalv_pid" 2>/dev/null && fail "jalv did not exit when its console closed"
wait "$jalv_pid" 2>/dev/null
jalv_pid=""
for preset in "focus (Focus (Beta 20 Hz))" "relaxation (Relaxation (Alpha 10 Hz))" "meditation (Meditation (Theta 6 Hz))"; do
  grep -qF "$uri:preset:$preset" "$work/jalv.txt" || { cat "$work/jalv.txt"; fail "jalv does not list the preset $preset"; }
done

finish "live: jalv on JACK's dummy back end is silent stopped, plays its tones rolling, and each preset's beat"
