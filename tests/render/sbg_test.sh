#!/usr/bin/env bash
# zelvora-render with SBaGen sessions (.sbg): files from strangers refused at the door, each with its
# exit code, one line naming the file and the line, nothing left and no wait; and small sessions
# rendered as they are heard, measured in the file: a drone's ears and level, its length, a resumed
# render against the tail of a whole one, and a soundtrack given on the command line.
#   sbg_test.sh ZELVORA-RENDER
set -uo pipefail
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# --- The door: code, one line with the file and line, no output, bounded ----------------------------
bounded() { ( ulimit -v 4000000; timeout 20 "$@" ); }
sox -n -r 44100 -c 2 -b 16 "$work/song.wav" synth 3 sine 440 gain -12
echo "not audio" >"$work/text.wav"
python3 -c "print('## one long line'); print('a: ' + '2' * 100000); print('0:00 a')" >"$work/long.sbg"
printf 'a: 200+10/10\nloop: {\n+0:00 a\n+0:01 loop\n}\n0:00 loop\n' >"$work/itself.sbg"
python3 -c "print('a: ' + ' '.join(['200+1/1'] * 17)); print('0:00 a')" >"$work/voices.sbg"
for number in nan inf 1e309; do printf 'a: 200+%s/10\n0:00 a\n' "$number" >"$work/$number.sbg"; done
printf 'a: 200+10/10\n0:00 b\n' >"$work/undefined.sbg"
printf -- '-SE\n-m nowhere.ogg\na: 200+10/10 mix/80\n0:00 a\n0:00:02 a\n' >"$work/missing.sbg"
printf -- '-SE\n-m text.wav\na: 200+10/10 mix/80\n0:00 a\n0:00:02 a\n' >"$work/text.sbg"
ln -s /dev/zero "$work/zero.sbg"
mkfifo "$work/fifo.sbg"

# code | case | what the one line says | the session
while IFS='|' read -r code what pattern file; do
  refused_leaving_nothing "$code" "$what" "$pattern" bounded "$render" --session "$work/$file" "$work/out.wav"
done <<'EOF'
17|a line of 100 000 characters|long\.sbg:2: a line longer than 4095 characters|long.sbg
17|a block calling itself|itself\.sbg:4: .*block 'loop' calls itself|itself.sbg
17|17 voices|voices\.sbg:1: tone-set 'a': 17 voices; a tone-set holds at most 16|voices.sbg
17|a beat of nan|nan\.sbg:1: '200\+nan/10' holds a number that is not finite|nan.sbg
17|a beat of inf|inf\.sbg:1: '200\+inf/10' holds a number that is not finite|inf.sbg
17|a beat of 1e309|1e309\.sbg:1: '200\+1e309/10' holds a number beyond|1e309.sbg
17|an undefined name|undefined\.sbg:2: 'b' is no tone-set or block defined before this line|undefined.sbg
17|a missing soundtrack|missing\.sbg:2: no soundtrack 'nowhere\.ogg' in the current folder or beside|missing.sbg
17|a soundtrack that is not audio|text\.sbg:2: music file .*/text\.wav: not audio|text.sbg
17|/dev/zero named .sbg|zero\.sbg: is a device|zero.sbg
17|a FIFO named .sbg|fifo\.sbg: is a FIFO|fifo.sbg
EOF

# --- What is heard -------------------------------------------------------------------------------
# A drone, faded in and out over a second (-F 1000): left ear C + B/2, right ear C - B/2, at /20 of full
# scale in steps of 1/4096, truncated (819/4096); -SE: from its first line to its last, 4 s.
printf -- '-SE -F 1000\ndrone: 300+10/20\noff: -\n0:00 drone\n0:00:04 off\n' >"$work/drone.sbg"
if "$render" --quiet --bits 32 --session "$work/drone.sbg" "$work/drone.wav" 2>"$work/err.txt"; then
  mapfile -t m < <(measure "$work/drone.wav" freq 1 2 peak 1 2 peak 0 0.01 peak -0.01 0.01 info)
  read -r left right <<<"${m[0]}"
  near "$left" 305 0.01 && near "$right" 295 0.01 || fail "drone: $left and $right Hz, expected 305 and 295"
  read -r left right <<<"${m[1]}"
  near "$left" 0.19995 0.0002 && near "$right" 0.19995 0.0002 || fail "drone: peaks $left and $right, expected 819/4096"
  read -r left _ <<<"${m[2]}"
  read -r right _ <<<"${m[3]}"
  between "$left" 0 0.005 && between "$right" 0 0.005 || fail "drone: the first and last 10 ms peak at $left and $right: no fades"
  [ "${m[4]}" = "48000 192000" ] || fail "drone: rate and frames ${m[4]}, expected 4 s at 48000 Hz"
  [ ! -s "$work/err.txt" ] || fail "drone: said $(cat "$work/err.txt")"
else
  fail "drone: $(cat "$work/err.txt")"
fi
# The ears swapped by a negative beat.
printf -- '-i 300-10/20\n-L 0:00:02\n' >"$work/swapped.sbg"
"$render" --quiet --session "$work/swapped.sbg" "$work/swapped.wav" 2>"$work/err.txt" || fail "swapped: $(cat "$work/err.txt")"
read -r left right < <(measure "$work/swapped.wav" freq 0.5 1)
near "$left" 295 0.01 && near "$right" 305 0.01 || fail "300-10: $left and $right Hz, expected 295 and 305"

# A session that never ends renders an hour, and says so.
printf -- '-i 200+4/10\n' >"$work/endless.sbg"
bytes=$("$render" --rate 8000 --type raw --session "$work/endless.sbg" - 2>"$work/err.txt" | wc -c)
[ "$bytes" = $((3600 * 8000 * 4)) ] && grep -q 'endless\.sbg:1: the session never ends: an hour of it is rendered' "$work/err.txt" \
  || fail "a session without end: $bytes bytes, $(cat "$work/err.txt")"

# --from 4 writes what a whole render holds from 4 s on: slides, fades and the noise where it had got to.
printf -- '-SE -F 2000\na: pink/10 200+10/10\nb: pink/10 250+4/10 spin:300+0.5/10\noff: -\n0:00 == a\n0:00:03 == b\n0:00:06 off\n' >"$work/resume.sbg"
if "$render" --quiet --bits 32 --session "$work/resume.sbg" "$work/whole.wav" 2>"$work/err.txt" \
   && "$render" --quiet --bits 32 --session "$work/resume.sbg" --from 4 "$work/tail.wav" 2>"$work/err.txt"; then
  PYTHONPATH="$support" python3 - "$work/whole.wav" "$work/tail.wav" <<'PY' || fail "--from 4 is not the tail of the whole render"
import sys
from measure import interleaved
whole, tail = interleaved(sys.argv[1]), interleaved(sys.argv[2])
# The resumed render fades in over its first moments; from 0.1 s on it is the whole render's.
skip = 2 * 4800
if len(tail) != 2 * 2 * 48000:
    sys.exit(f"the tail holds {len(tail) // 2} frames")
worst = max(abs(a - b) for a, b in zip(whole[len(whole) - len(tail) + skip:], tail[skip:]))
if worst > 1e-6:
    print("largest difference", worst)
    sys.exit(1)
PY
else
  fail "resume: $(cat "$work/err.txt")"
fi

# A soundtrack on the command line beats the file's, and follows the timeline's mix/ level: the
# 660 Hz song at mix/50, resampled from 44.1 kHz; the file's 440 Hz song unheard.
sox -n -r 44100 -c 2 -b 16 "$work/other.wav" synth 3 sine 660 gain -12
printf -- '-SE -F 200\n-m song.wav\na: 300+10/10 mix/50\noff: -\n0:00 a\n0:00:03 off\n' >"$work/mixed.sbg"
if "$render" --quiet --bits 32 --session "$work/mixed.sbg" --mix "$work/other.wav" "$work/mixed.wav" 2>"$work/err.txt"; then
  mapfile -t m < <(measure "$work/mixed.wav" amp 660 1 1 amp 440 1 1 amp 305 1 1)
  read -r left right <<<"${m[0]}"
  near "$left" 0.1256 0.002 && near "$right" 0.1256 0.002 || fail "--mix at mix/50: $left and $right, expected 0.1256"
  read -r left right <<<"${m[1]}"
  between "$left" 0 0.001 && between "$right" 0 0.001 || fail "the file's soundtrack is heard: $left and $right at 440 Hz"
  read -r left _ <<<"${m[2]}"
  near "$left" 0.0999 0.001 || fail "the tone beside the soundtrack: $left at 305 Hz, expected 409/4096"
else
  fail "--mix with an .sbg: $(cat "$work/err.txt")"
fi

finish "all .sbg command checks passed"
