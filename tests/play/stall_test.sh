#!/usr/bin/env bash
# A JACK server that freezes (SIGSTOP) part way into a session: the player's watchdog must judge it
# lost and end the player with exit code 15 and its one line, though the frozen server never answers
# the player's goodbye. The player is given far less than it would take were the watchdog's deadline
# minutes instead of seconds. The server is woken and stopped, and the player killed, on any exit.
#   stall_test.sh ZELVORA-PLAY
set -uo pipefail
play=$1
. "$(dirname "${BASH_SOURCE[0]}")/../support/jack.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
work=$(mktemp -d)
player=
server="zelvora-play-stall-$$"
cleanup() {
  [ -z "$player" ] || { kill -KILL "$player" 2>/dev/null; wait "$player" 2>/dev/null; }
  [ -z "${_jack_servers[$server]:-}" ] || kill -CONT "${_jack_servers[$server]}" 2>/dev/null
  jack_stop
  rm -rf "$work"
}
trap cleanup EXIT

jack_start "$server" 48000 256 --no-realtime || exit 1
"$play" --driver jack --seconds 1:00:00 --quiet 2>"$work/err.txt" &
player=$!
sleep 5
kill -0 "$player" 2>/dev/null || fail "the player ended before its server froze: $(cat "$work/err.txt")"
kill -STOP "${_jack_servers[$server]}"
# The watchdog's deadline is 3 s and a period or so, its round 1 s, and the device 2 s to let go.
for _ in $(seq 300); do kill -0 "$player" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$player" 2>/dev/null; then
  fail "the player went on 30 s after its server froze: $(cat "$work/err.txt")"
else
  wait "$player"
  got=$?
  player=
  [ "$got" = 15 ] && [ "$(wc -l <"$work/err.txt")" = 1 ] && grep -q "^zelvora-play: the audio device .* stopped playing" "$work/err.txt" \
    || fail "a server that froze: exit $got, $(cat "$work/err.txt")"
fi
finish "a frozen server ends the player with its own exit code"
