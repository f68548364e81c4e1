#!/usr/bin/env bash
# zelvora-player in a real window on a virtual display (Xvfb), driven by xdotool as a listener
# drives it, and heard through a JACK server of its own (jackd's dummy back end) recorded by
# jack_capture: the window shows the session's picture, its controls and the band; Play gives the
# render's samples; space pauses with a fade and resumes where it paused; a click on the picture at
# 14:00 plays from there; a server that quits stops the sound with a message; the sleep timer fades
# out; a damaged settings file and a missing session are shown as messages; a session file opened
# with xdg-open, as a bare X session, GNOME and LXDE's file manager run it, opens in the window named
# after the session. Every server and window is stopped, even on failure.
#   window_test.sh ZELVORA-PLAYER ZELVORA-RENDER EXAMPLES-FOLDER DESKTOP-FILES-FOLDER
set -uo pipefail
player=$1
render=$2
examples=$3
desktop_files=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../support/jack_recorder.sh"
display_pid=
app=
opener=
# xdg-open runs in a process group of its own, with what it starts: a file manager that found no
# program stays up behind its message box, past a TERM.
stop_opener() {
  [ -n "$opener" ] || return 0
  kill -TERM -- "-$opener" 2>/dev/null
  for _ in $(seq 20); do kill -0 -- "-$opener" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- "-$opener" 2>/dev/null
  wait "$opener" 2>/dev/null
  opener=
}
stop_on_exit app stop_opener display_pid

for tool in Xvfb xdotool import convert jackd jack_capture xdg-open xdg-mime mimetype gio pcmanfm update-mime-database update-desktop-database; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup.sh --tests)"; exit 1; }
done

# A display of its own, on the first free number (Xvfb writes it when it listens).
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.txt" &
display_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.txt")"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

server="zelvora-window-test-$$"
jack_start "$server" 48000 1024 --no-realtime || exit 1

# Settings and the library in throw-away homes.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
memory="$XDG_CONFIG_HOME/zelvorafree/player.json"

# open ARGS...: starts the window, waits until it shows; $window is its X id, $geometry "X Y W H".
open_window() {
  "$player" "$@" >"$work/app-out.txt" 2>"$work/app-err.txt" &
  app=$!
  window=
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name "ZelvoraFree Player" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$window" ] || { fail "no window: $(cat "$work/app-err.txt")"; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$window")"
  geometry="$X $Y $WIDTH $HEIGHT"
  sleep 1 # its first paint
}
close_window() {
  kill -TERM "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  app=
}
shot() { import -window root "$work/$1.png"; }
# The message bar is painted at the window's next refresh after the message is said: a shot NAME
# that shows it within two seconds.
banner() {
  for _ in $(seq 20); do
    shot "$1"
    python3 "$here/screen.py" banner "$work/$1.png" $geometry && return 0
    sleep 0.1
  done
  return 1
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
key() { xdotool key --window "$window" "$1"; }

# The render of the session from a time, as 32-bit floats: SECONDS FRAMES OUT.
reference() {
  "$render" --quiet --session "$examples/descent.session" --from "$1" --type raw --bits 32 - 2>/dev/null | head -c $(($2 * 8)) >"$3"
}

# How a recording lines up with a reference: sets matched, unmatched; fails naming WHAT unless at
# least LEAST periods match and at most MOST do not (a pause's fade at the end, an xrun).
aligned() {  # aligned WHAT RECORDING REFERENCE LEAST MOST
  python3 "$here/../play/align.py" "$2" "$3" 1024 "${2%.wav}-aligned.wav" >"$work/align.txt" \
    || { fail "$1: aligning: $(cat "$work/align.txt")"; return 1; }
  read -r _ _ _ matched _ _ _ _ _ unmatched _ _ <"$work/align.txt"
  [ "${matched:-0}" -ge "$4" ] && [ "${unmatched:-99}" -le "$5" ] \
    || { fail "$1: the recording is not the render's samples: $(tr '\n' ' ' <"$work/align.txt")"; return 1; }
}

# The recording's sound ends in a fade, not a step: over its last FADE seconds the envelope falls,
# and silence follows.
ends_in_fade() {  # ends_in_fade RECORDING FADE
  PYTHONPATH="$support" python3 - "$1" "$2" <<'PY'
import sys
from measure import interleaved
left = interleaved(sys.argv[1])[0::2]
fade = int(float(sys.argv[2]) * 48000)
last = max(i for i, v in enumerate(left) if abs(v) > 1e-6)
step = fade // 10
peaks = [max(abs(v) for v in left[at:at + step]) for at in range(last - fade, last - step, step)]
before = max(abs(v) for v in left[last - fade - 4800:last - fade])
falling = all(b <= a * 1.02 + 1e-4 for a, b in zip(peaks, peaks[1:]))
tail = max(abs(v) for v in left[last - 240:last + 1])
if not (falling and before > 0.005 and tail < 0.01 and peaks[0] > 0.5 * before and peaks[-1] < 0.25 * before):
    sys.exit(f"no fade: before {before:.4f}, peaks {[round(p, 4) for p in peaks]}, tail {tail:.4f}")
PY
}

layout() { python3 "$here/screen.py" layout "$work/$1.png" $geometry >"$work/$1.txt" 2>"$work/$1-problems.txt"; }
value() { awk -v k="$2" '$1 == k { $1 = ""; print substr($0, 2) }' "$work/$1.txt"; }

# --- The descent, opened from the command line: its picture, the controls, the band ---------------
open_window --driver jack --device jack_capture --stop-fade 0.1 "$examples/descent.session" || finish "no window"
shot opened
layout opened || fail "the window's layout: $(cat "$work/opened-problems.txt")"
read -r start end row <<<"$(value opened axis)"
read -r play_x play_y <<<"$(value opened play)"
read -r _ _ beta_width <<<"$(value opened band)"
[ -n "${play_x:-}" ] && [ -n "${start:-}" ] || finish "cannot go on without the window's parts"
grep -q "^$WIDTH" <<<"$WIDTH" && [ "$WIDTH" -ge 720 ] && [ "$HEIGHT" -ge 520 ] || fail "a window of $WIDTH x $HEIGHT"

# --- Play: the render's samples; space pauses with the stop fade ------------------------------------
reference 0 $((48000 * 8)) "$work/from-start.f32"
record first
click "$play_x" "$play_y"
sleep 3
key space
sleep 1
stop_recording
# About 3 s of periods equal to the render's; the fade's few (0.1 s) and an xrun's are not.
aligned "Play" "$work/first.wav" "$work/from-start.f32" 100 8
ends_in_fade "$work/first.wav" 0.1 || fail "the pause did not fade out"
paused=$(python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(next(iter(d["positions"].values()))["seconds"])' "$memory" 2>/dev/null)
between "${paused:-0}" 2 4.5 || fail "the pause was remembered at ${paused:-nothing}: $(cat "$memory" 2>/dev/null)"

# --- Space again resumes where the pause's fade began, with the short fade-in of --from -----------
reference "$paused" $((48000 * 6)) "$work/from-pause.f32"
record resumed
key space
sleep 2.5
key space
sleep 0.5
stop_recording
aligned "resuming" "$work/resumed.wav" "$work/from-pause.f32" 80 8

# --- A click on the picture at 14:00 plays the theta stretch from there ----------------------------
x=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%d", a + (b - a) * 840 / 1200 + 0.5 }')
click "$x" "$row"
sleep 0.5
shot seeked
layout seeked || fail "the layout after the click: $(cat "$work/seeked-problems.txt")"
read -r _ _ theta_width <<<"$(value seeked band)"
# "Theta - meditation" is the wider name than "Beta - focus".
[ "${theta_width:-0}" -gt $((beta_width + 20)) ] || fail "the band's name did not change with the click (${beta_width} to ${theta_width:-?} pixels)"
record seeked
click "$play_x" "$play_y"
sleep 3
stop_recording
# --- The server goes away while it plays: the sound stops with a message, and the window stays ------
jack_stop "$server"
for _ in $(seq 80); do grep -q "The sound stopped" "$work/app-err.txt" && break; sleep 0.1; done
grep -q "The sound stopped: the audio device .* stopped playing" "$work/app-err.txt" || fail "a server that quits: $(cat "$work/app-err.txt")"
banner lost || fail "no message in the window when the server quit"
kill -0 "$app" 2>/dev/null || fail "the window ended with its server"
close_window
jack_start "$server-again" 48000 1024 --no-realtime || finish "a second server"
# The click lands on a whole second: the one its pixel gives, give or take the pixel.
at=$(awk -v a="$start" -v b="$end" -v x="$x" 'BEGIN { printf "%d", (x - a) / (b - a) * 1200 + 0.5 }')
found=
for t in $at $((at - 1)) $((at + 1)) $((at - 2)) $((at + 2)); do
  reference "$t" $((48000 * 5)) "$work/from-click.f32"
  if python3 "$here/../play/align.py" "$work/seeked.wav" "$work/from-click.f32" 1024 "$work/seeked-aligned.wav" >"$work/align.txt" \
    && read -r _ _ _ matched _ _ _ _ _ unmatched _ _ <"$work/align.txt" && [ "$matched" -ge 100 ] && [ "$unmatched" -le 4 ]; then
    found=$t
    break
  fi
done
[ -n "$found" ] && between "$found" 838 842 || fail "the click at 14:00 did not play the render from there (tried from $at s)"
if [ -n "$found" ]; then
  read -r left right < <(measure "$work/seeked-aligned.wav" freq 1 1)
  near "$(awk -v l="$left" -v r="$right" 'BEGIN { print r - l }')" 6 0.1 || fail "from 14:00 the beat is not theta's 6 Hz: $left and $right Hz"
fi

# --- Opened again: it offers to resume; the sleep timer fades out and stops -------------------------
open_window --driver jack --device jack_capture --stop-fade 0.5 --sleep 0.05 "$examples/descent.session" || finish "no window"
banner reopened || fail "no offer to resume on opening the session again"
grep -q "Resumes where it stopped last time" "$work/app-err.txt" || fail "what reopening said: $(cat "$work/app-err.txt")"
record asleep
before=$(cat "$memory")
click "$play_x" "$play_y"
# The window writes where it stopped once the sleep timer's fade has played.
for _ in $(seq 100); do [ "$(cat "$memory")" != "$before" ] && break; sleep 0.1; done
sleep 0.5
stop_recording
close_window
ends_in_fade "$work/asleep.wav" 0.5 || fail "the sleep timer did not fade out"
PYTHONPATH="$support" python3 - "$work/asleep.wav" <<'PY' || fail "the sleep timer stopped after the wrong time"
import sys
from measure import interleaved
left = interleaved(sys.argv[1])[0::2]
sounding = [i for i, v in enumerate(left) if abs(v) > 1e-6]
length = (sounding[-1] - sounding[0]) / 48000
sys.exit(0 if 2.5 <= length <= 4.5 else f"it played {length:.2f} s, not the 3 s asked for")
PY

# --- A damaged settings file is set aside; a missing session is said so; neither ends the window;
# the volume keys ---------------------------------------------------------------------------------------
printf '{ "volumeDb": -6, damaged' >"$memory"
open_window "$work/nowhere.session" || finish "no window"
banner troubles || fail "no message in the window"
kill -0 "$app" 2>/dev/null || fail "the window ended"
# The volume keys, remembered at once in a new settings file: three steps down, one up.
for k in minus minus minus plus; do key "$k"; sleep 0.1; done
sleep 0.5
volume=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["volumeDb"])' "$memory" 2>/dev/null)
near "${volume:-0}" -2 0.01 || fail "the volume keys left ${volume:-no volume} dB, not -2: $(cat "$memory" 2>/dev/null)"
close_window
grep -q "could not be read" "$work/app-err.txt" && grep -q "no session file .*nowhere.session" "$work/app-err.txt" \
  || fail "what the window said: $(cat "$work/app-err.txt")"
[ -f "$memory.damaged" ] && grep -q damaged "$memory.damaged" || fail "the damaged settings file was not set aside"

# --- A session file opened from the desktop: xdg-open, as each kind of desktop runs it ----------------
# The package's desktop entry and file types in the throw-away data folder, with the caches its
# triggers make; the entry's command is found on PATH, here a wrapper that says its pid and file.
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_DATA_HOME/mime/packages" "$work/bin"
cp "$desktop_files/zelvora-player.desktop" "$XDG_DATA_HOME/applications/"
cp "$desktop_files/zelvorafree-mime.xml" "$XDG_DATA_HOME/mime/packages/zelvorafree.xml"
update-mime-database "$XDG_DATA_HOME/mime" && update-desktop-database "$XDG_DATA_HOME/applications" \
  || fail "the desktop's caches of the package's files"
printf '#!/bin/sh\necho $$ "$@" >"%s/launched"\nexec "%s" "$@" >"%s/app-out.txt" 2>"%s/app-err.txt"\n' \
  "$work" "$(realpath "$player")" "$work" "$work" >"$work/bin/zelvora-player"
chmod +x "$work/bin/zelvora-player"
# DESKTOP: what XDG_CURRENT_DESKTOP says (none: a bare window manager, where xdg-open reads the type
# with mimetype and runs the entry itself; GNOME: gio open; LXDE: the file manager, PCManFM). No
# session bus: nothing may start one. The generic path waits for the program, so xdg-open runs aside.
opens_from_desktop() {  # opens_from_desktop DESKTOP FILE TITLE
  local what="$2 on ${1:-a bare X session}" pid= file=
  rm -f "$work/launched"
  (cd "$examples" && exec setsid env -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID -u MATE_DESKTOP_SESSION_ID -u DESKTOP_SESSION \
     -u XDG_CURRENT_DESKTOP ${1:+XDG_CURRENT_DESKTOP=$1} DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
     PATH="$work/bin:$PATH" xdg-open "$2") >"$work/xdg-open.txt" 2>&1 &
  opener=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "$3" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  read -r pid file 2>/dev/null <"$work/launched"
  app=$pid
  if [ -z "$window" ]; then
    fail "$what: no window named '$3' (a file of type $(cd "$examples" && env ${1:+XDG_CURRENT_DESKTOP=$1} xdg-mime query filetype "$2"), run: ${file:-nothing}): $(cat "$work/xdg-open.txt")"
  else
    [ "$(xdotool getwindowpid "$window")" = "$pid" ] || fail "$what: the window is not the desktop entry's program"
    [ "$(realpath "$examples/$2")" = "$(cd "$examples" && realpath "$file")" ] || fail "$what: the window was given ${file:-nothing}"
  fi
  # Not a child of this shell: it is gone once kill -0 fails.
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$what: the window did not close"
  app=
  stop_opener
}
opens_from_desktop "" alpha-drone.sbg "A steady alpha drone for twenty minutes"
opens_from_desktop GNOME descent.session "Twenty minutes that descend"
opens_from_desktop LXDE spin-bells.sbg "Twelve minutes from alpha to theta"

finish "the window shows, plays, pauses, resumes, seeks and sleeps as it should, and opens from the desktop"
