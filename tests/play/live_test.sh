#!/usr/bin/env bash
# zelvora-play into real audio servers, without a sound card: a JACK server of its own (jackd's dummy
# back end) recorded by jack_capture, and ALSA through a `file` plug-in (an .asoundrc in a throw-away
# home) that writes what the device gets. What is recorded must be what zelvora-render writes for the
# same session, and measure as the session asks; Ctrl-C must end in a fade; a device that is missing
# or goes away must end with its own exit code. Nothing is left running.
#   live_test.sh ZELVORA-PLAY ZELVORA-RENDER MANUAL-PAGE
set -uo pipefail
play=$1
render=$2
page=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../support/jack_recorder.sh"
player=
stop_on_exit player

# Periods of 1024 frames (21 ms) keep xruns rare on a busy machine without real-time scheduling; the
# checks below still allow for a period lost to one.
server="zelvora-play-test-$$"
jack_start "$server" 48000 1024 --no-realtime || exit 1

# --- A session played into JACK, recorded ----------------------------------------------------------
cat >"$work/live.session" <<'EOF2'
seconds 4
set baseFreq=220
set levelDb=-12
glide 3 binauralFreq=6     # 20 Hz down to 6 Hz by 3 s, then it holds
at 1 levelDb=-6
EOF2
"$render" --quiet --session "$work/live.session" --type raw --bits 32 - >"$work/reference.f32" 2>"$work/err.txt" \
  && sox -t f32 -r 48000 -c 2 "$work/reference.f32" "$work/reference.wav" || fail "the reference render: $(cat "$work/err.txt")"
record live
"$play" --driver jack --device jack_capture --session "$work/live.session" >"$work/out.txt" 2>"$work/err.txt"
got=$?
stop_recording
[ "$got" = 0 ] || fail "playing into JACK: exit $got: $(cat "$work/err.txt")"
grep -q '^playing on JACK "jack_capture" at 48000 Hz, 1024 frames per period$' "$work/err.txt" \
  && grep -qE '^played 0:04 \(192000 frames\), [0-9]+ xruns?$' "$work/err.txt" && [ ! -s "$work/out.txt" ] \
  || fail "what playing into JACK said (no status line off a terminal): $(cat "$work/out.txt" "$work/err.txt")"
# Every recorded period is the render's samples at its place in the session (jack_capture's file
# holds JACK's floats to within their last bits); an xrun may lose a period, no more.
plays_as_rendered "the session" "$work/live.wav" "$work/reference.f32" 1024 180 4
# Measured in the recording on its own, as the render tests measure files: the glide, the step in
# level, the tones. A window that a lost period falls into is left out.
clear() {  # clear FROM LENGTH: no gap of the recording within the window
  awk -v a="$1" -v b="$(awk -v a="$1" -v l="$2" 'BEGIN { print a + l }')" '$1 == "gap" && $2 < b && $3 > a { bad = 1 } END { exit bad }' "$work/align.txt"
}
for expected in "0.2 0.2 220 18.6" "1.4 0.2 220 13" "3.4 0.4 220 6"; do
  read -r from length tone beat <<<"$expected"
  clear "$from" "$length" || { echo "note: $from s lost to an xrun, not measured"; continue; }
  read -r left right < <(measure "$work/live-aligned.wav" freq "$from" "$length")
  near "$left" "$tone" 0.5 && near "$(awk -v l="$left" -v r="$right" 'BEGIN { print r - l }')" "$beat" 0.1 \
    || fail "live from $from s: $left and $right Hz, expected tone $tone and beat $beat"
done
for expected in "0.5 0.4 0.2512" "1.5 0.4 0.5012"; do
  read -r from length level <<<"$expected"
  clear "$from" "$length" || continue
  read -r peak _ < <(measure "$work/live-aligned.wav" peak "$from" "$length")
  near "$peak" "$level" 0.002 || fail "live level from $from s: peak $peak, expected $level"
done

# --- Every layer played into JACK: a second voice, a noise bed and an MP3 under the beats ----------
# What the device gets is the render's samples, layers and all (the MP3 decoded and resampled from
# 44.1 kHz on the main thread as it plays ahead).
sox -n -r 44100 -c 2 -b 16 "$work/music.wav" synth 1.5 sine 330 sine 440 gain -12 \
  && lame --quiet -V 4 "$work/music.wav" "$work/music.mp3" || fail "sox and lame could not make the MP3"
layers=(--seconds 3 --set baseFreq=220 --set levelDb=-18 --voice upper --set upper.baseFreq=330 --set upper.levelDb=-18
  --noise pink --set noise.levelDb=-40 --mix "$work/music.mp3" --set mix.levelDb=-12)
"$render" --quiet "${layers[@]}" --type raw --bits 32 - >"$work/layers.f32" 2>"$work/err.txt" \
  || fail "the reference render of the layers: $(cat "$work/err.txt")"
record layers
"$play" --driver jack --device jack_capture "${layers[@]}" >"$work/out.txt" 2>"$work/err.txt"
got=$?
stop_recording
[ "$got" = 0 ] || fail "playing the layers into JACK: exit $got: $(cat "$work/err.txt")"
plays_as_rendered "the layers" "$work/layers.wav" "$work/layers.f32" 1024 135 4

# --- An SBaGen drone played into JACK: the render's samples, its ears and its level ----------------
printf -- '-SE -F 1000\ndrone: 300+10/20\noff: -\n0:00 drone\n0:00:03 off\n' >"$work/drone.sbg"
"$render" --quiet --session "$work/drone.sbg" --type raw --bits 32 - >"$work/drone.f32" 2>"$work/err.txt" \
  || fail "the reference render of the .sbg drone: $(cat "$work/err.txt")"
record drone
"$play" --driver jack --device jack_capture --session "$work/drone.sbg" >"$work/out.txt" 2>"$work/err.txt"
got=$?
stop_recording
[ "$got" = 0 ] && grep -qE '^played 0:03 \(144000 frames\)' "$work/err.txt" \
  || fail "playing the .sbg drone into JACK: exit $got: $(cat "$work/out.txt" "$work/err.txt")"
if plays_as_rendered "the .sbg drone" "$work/drone.wav" "$work/drone.f32" 1024 120 4 && clear 1 1; then
  # Left ear C + B/2, right ear C - B/2, at /20 of full scale (819/4096).
  mapfile -t m < <(measure "$work/drone-aligned.wav" freq 1 1 peak 1 1)
  read -r left right <<<"${m[0]}"
  near "$left" 305 0.05 && near "$right" 295 0.05 || fail "the .sbg drone live: $left and $right Hz, expected 305 and 295"
  read -r left right <<<"${m[1]}"
  near "$left" 0.19995 0.002 && near "$right" 0.19995 0.002 || fail "the .sbg drone live: peaks $left and $right, expected 0.19995"
fi

# --- Ctrl-C part way: the recording ends in a fade, not a step --------------------------------------
# A fade that an xrun cut into says nothing: up to three tries for one without xruns.
for attempt in 1 2 3; do
  record stopped
  "$play" --driver jack --device jack_capture --seconds 1:00:00 --set levelDb=-6 --stop-fade 0.5 2>"$work/err.txt" &
  player=$!
  sleep 2
  kill -INT "$player"
  wait "$player"
  got=$?
  player=
  stop_recording
  grep -qE '\(stopped\), 0 xruns$' "$work/err.txt" && break
  echo "note: xruns while stopping (try $attempt): $(cat "$work/err.txt")"
done
[ "$got" = 130 ] && grep -qE '^played 0:0[0-9.]+ \([0-9]+ frames\) \(stopped\), [0-9]+ xruns?$' "$work/err.txt" \
  && grep -qE '^to resume: --from 0:0[1-3]\.[0-9]+$' "$work/err.txt" \
  || fail "Ctrl-C: exit $got, $(cat "$work/err.txt")"
PYTHONPATH="$support" python3 - "$work/stopped.wav" <<'PY' || fail "Ctrl-C did not end in the stop fade"
import math, sys
from measure import interleaved
left = interleaved(sys.argv[1])[0::2]
last = max(i for i, v in enumerate(left) if v != 0.0)
fade = int(0.5 * 48000)
# Over the fade, the envelope (peak per 10 ms) follows the S-shaped curve down from -6 dB to nothing.
bad = []
for k in range(0, fade, 480):
    window = left[last - fade + k:last - fade + k + 480]
    peak = max(abs(v) for v in window)
    expected = 0.5012 * (0.5 - 0.5 * math.cos(math.pi * (fade - k - 240) / fade))
    if abs(peak - expected) > 0.02:
        bad.append((k, peak, expected))
# Before it, the full level; its last 5 ms nearly silent; no step between neighbouring samples.
before = max(abs(v) for v in left[last - fade - 4800:last - fade])
tail = max(abs(v) for v in left[last - 240:last + 1])
step = max(abs(left[i + 1] - left[i]) for i in range(last - fade - 4800, last + 10))
if bad or abs(before - 0.5012) >= 0.002 or tail >= 0.002:
    print("envelope off the fade:", bad[:3], "before:", before, "tail:", tail, "largest step:", step)
sys.exit(0 if not bad and abs(before - 0.5012) < 0.002 and tail < 0.002 and step < 0.5012 * 2 * math.pi * 220 / 48000 * 1.1 else 1)
PY

# --- On a terminal: the status line ------------------------------------------------------------------
if command -v script >/dev/null; then
  script -qec "$play --driver jack --seconds 1.5 --set binauralFreq=6.5 --set levelDb=-20" "$work/terminal.txt" >/dev/null 2>&1
  tr '\r' '\n' <"$work/terminal.txt" | grep -qE '^0:0[01] / 0:01  tone 200\.0 Hz  beat 6\.5 Hz Theta - meditation  -20\.0 dB  \[[#-]+\]' \
    || fail "no status line on a terminal: $(tr '\r' '\n' <"$work/terminal.txt" | head -5)"
fi

# A second Ctrl-C during a long stop fade: the listener will not wait for it.
"$play" --driver jack --seconds 1:00:00 --stop-fade 60 --quiet 2>"$work/err.txt" &
player=$!
sleep 1.5
kill -INT "$player"
sleep 0.5
kill -INT "$player"
for _ in $(seq 50); do kill -0 "$player" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$player" 2>/dev/null && fail "a second Ctrl-C did not stop the stop fade at once"
wait "$player"
got=$?
player=
[ "$got" = 130 ] && grep -q '^to resume: --from 0:01' "$work/err.txt" || fail "a second Ctrl-C: exit $got, $(cat "$work/err.txt")"

# --- Missing devices, and a device that goes away ----------------------------------------------------
bad() { refused "$1" "$2" "$3" "$play" "${@:4}"; }  # bad CODE DESCRIPTION MESSAGE-PATTERN ARGS...
JACK_DEFAULT_SERVER="zelvora-none-$$" bad 14 "no such JACK server" 'no JACK server "zelvora-none-[0-9]+" is running' --driver jack --seconds 1
bad 14 "no such JACK client"  'no JACK output device "nobody"'  --driver jack --device nobody --seconds 1
bad 14 "no such ALSA device"  'no ALSA output device "nothing"' --driver alsa --device nothing --seconds 1
bad 2  "an output file"       'takes no output file'            --seconds 1 out.wav
bad 2  "an option of the render" 'option of zelvora-render'     --seconds 1 --type raw
bad 2  "an unknown driver"    'alsa or jack'                    --driver pulse
bad 8  "a period too small"   '16 to 16384'                     --buffer 8
bad 8  "no stop fade"         'more than 0'                     --stop-fade 0
bad 2  "a picture of another kind" '\.png or an \.svg'        --plot plan.jpg
printf 'seconds 2\nplugin %s\n' "$work/none.vst3" >"$work/hostile.session"
bad 2  "a plug-in in a session file" 'hostile\.session:2: plugin cannot be used in a session file' --session "$work/hostile.session"
printf 'plot %s\n' "$work/victim.png" >"$work/hostile.session"
bad 2  "a picture in a session file" 'hostile\.session:1: plot cannot be used in a session file' --session "$work/hostile.session"
[ ! -e "$work/victim.png" ] || fail "a session file drew a picture"
echo "not a picture" >"$work/existing.png"
bad 10 "an existing picture"  'existing\.png exists \(use --force' --seconds 1 --plot "$work/existing.png"
[ "$(cat "$work/existing.png")" = "not a picture" ] || fail "an existing picture was replaced without --force"
mkfifo "$work/fifo.png"
bad 9  "a picture onto a FIFO" 'fifo\.png is a FIFO \(a named pipe\), which is never replaced' --seconds 1 --force --plot "$work/fifo.png"

gone="zelvora-play-gone-$$"
jack_start "$gone" 48000 256 --no-realtime || fail "a second server"
JACK_DEFAULT_SERVER=$gone "$play" --driver jack --seconds 1:00:00 --quiet 2>"$work/err.txt" &
player=$!
sleep 1.5
jack_stop "$gone"
for _ in $(seq 100); do kill -0 "$player" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$player" 2>/dev/null && fail "the player went on after its server quit"
wait "$player"
got=$?
player=
[ "$got" = 15 ] && grep -q "stopped playing" "$work/err.txt" || fail "a server that quits: exit $got, $(cat "$work/err.txt")"

# --- ALSA, with no sound card: a file plug-in as the default device ---------------------------------
# ALSA reads ~/.asoundrc: a home of its own whose default PCM writes what it is given (the player's
# 32-bit floats) to a file, through the null device, which takes samples as fast as they come.
mkdir -p "$work/home"
cat >"$work/home/.asoundrc" <<EOF2
pcm.!default {
    type file
    slave.pcm "null"
    file "$work/alsa.f32"
    format "raw"
    hint.description "Zelvora test file"
}
EOF2
HOME="$work/home" "$play" --list-devices >"$work/out.txt" 2>"$work/err.txt"
grep -qx 'Zelvora test file  (default)' "$work/out.txt" || fail "ALSA's default device not listed: $(cat "$work/out.txt" "$work/err.txt")"
mkdir -p "$work/played" "$work/rendered"
if HOME="$work/home" "$play" --seconds 2 --set binauralFreq=7 --quiet --plot "$work/played/plan.png" 2>"$work/err.txt"; then
  "$render" --quiet --seconds 2 --set binauralFreq=7 --type raw --bits 32 - >"$work/alsa-reference.f32"
  # The player draws the plan before it plays, as the render draws it.
  "$render" --seconds 2 --set binauralFreq=7 --plot "$work/rendered/plan.png" \
    && cmp -s "$work/played/plan.png" "$work/rendered/plan.png" || fail "the player's --plot is not the render's picture"
  python3 - "$work/alsa.f32" "$work/alsa-reference.f32" <<'PY' || fail "ALSA got other samples than the render writes"
import sys
got, want = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
at = got.find(want[8:8008]) - 8  # past the render's silent first frame
sys.exit(0 if at >= 0 and got[at:at + len(want)] == want and not got[:at].strip(b"\0") and not got[at + len(want):].strip(b"\0") else 1)
PY
else
  fail "playing into ALSA: $(cat "$work/err.txt")"
fi

# --- The manual page keeps up with --help --------------------------------------------------------------
bash "$here/../render/manual_test.sh" "$play" "$page" >/dev/null || fail "the manual page: $(bash "$here/../render/manual_test.sh" "$play" "$page")"

finish "all live checks passed"
