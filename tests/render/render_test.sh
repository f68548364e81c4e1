#!/usr/bin/env bash
# Tests of zelvora-render: what it writes, measured both by its own report and, independently, by
# measure.py on the file as sox decodes it; sessions that change over time; presets; the three output
# formats; and every kind of bad input with its exit code, its one-line message and no file left.
#   render_test.sh ZELVORA-RENDER ZELVORA.vst3 NANTONE.vst3 FACTORY_PRESET_DIR EXAMPLES_DIR
set -uo pipefail
render=$(realpath "$1")
bundle=$2
nantone=$3
factory=$4
examples=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'umount "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
. "$here/../support/checks.sh"

# field LABEL WORD: the WORD-th word after "LABEL:" in the last render's summary
field() { sed -n "s/^$1: *//p" "$work/out.txt" | awk -v n="$2" '{ print $n }'; }

expect_render() {  # expect_render NAME LEFT_HZ RIGHT_HZ PEAK_DB -- ARGS... (the output's extension may be given as NAME.ext)
  local name=$1 left=$2 right=$3 peak=$4; shift 5
  local out="$work/$name"; [[ "$name" == *.* ]] || out="$work/$name.wav"
  if ! "$render" --quiet --force "$@" "$out" >/dev/null 2>"$work/err.txt" \
     || ! "$render" --force "$@" "$out" >"$work/out.txt" 2>>"$work/err.txt"; then
    fail "$name: render failed: $(cat "$work/err.txt")"; return
  fi
  near "$(field left 1)" "$left" 0.01 || fail "$name: left $(field left 1) Hz, expected $left"
  near "$(field right 1)" "$right" 0.01 || fail "$name: right $(field right 1) Hz, expected $right"
  near "$(field beat 1)" "$(awk -v a="$left" -v b="$right" 'BEGIN { print b - a }')" 0.01 \
    || fail "$name: beat $(field beat 1) Hz"
  near "$(field left 4)" "$peak" 0.05 || fail "$name: left peak $(field left 4) dBFS, expected $peak"
  near "$(field right 4)" "$peak" 0.05 || fail "$name: right peak $(field right 4) dBFS, expected $peak"
  # A sine's RMS lies 3.01 dB below its peak.
  near "$(field left 7)" "$(awk -v p="$peak" 'BEGIN { print p - 3.01 }')" 0.05 \
    || fail "$name: left RMS $(field left 7) dBFS, expected $peak - 3.01"
}

# --- What it renders ---------------------------------------------------------------------------
expect_render settings 220 226.5 -18 -- --seconds 2 --set baseFreq=220 --set binauralFreq=6.5 --set levelDb=-18
size=$(stat -c %s "$work/settings.wav")
[ "$size" -ge $((2 * 48000 * 4)) ] && [ "$size" -le $((2 * 48000 * 4 + 256)) ] \
  || fail "a 2 s 16-bit stereo file at 48 kHz holds 384000 bytes of samples, this one $size in all"

expect_render defaults 200 220 -24 -- --seconds 0:00:01.5 --rate 44100 --block 100 --bits 24
expect_render preset 200 206 -24 -- --seconds 1 --preset "Meditation (Theta 6 Hz)" --bits 32
expect_render preset-then-set 300 310 -6 -- --seconds 1 --preset "Relaxation (Alpha 10 Hz)" --set baseFreq=300 --set levelDb=-6
# A preset by its number or its name through --set, with the beat it names.
expect_render preset-number 200 210 -24 -- --seconds 1 --set preset=2
expect_render preset-name 200 206 -24 -- --seconds 1 --set "preset=meditation (theta 6 hz)"

# A saved state brings a session back; so does one that holds nothing but the defaults.
"$render" --quiet --seconds 1 --set baseFreq=432 --set binauralFreq=4 --set levelDb=-30 \
  --save-state "$work/session.state" "$work/first.wav" || fail "--save-state failed"
expect_render recalled 432 436 -30 -- --seconds 1 --load-state "$work/session.state"
"$render" --quiet --save-state "$work/defaults.state" || fail "--save-state alone failed"
expect_render recalled-defaults 200 220 -24 -- --seconds 1 --load-state "$work/defaults.state"

# --- Points in time --------------------------------------------------------------------------------
# The tone steps from 200 to 300 Hz at 2 s; the beat glides from 20 Hz at the start to 8 Hz at 3 s and
# holds; the level steps from -24 to -6 dB at 1 s, through the plug-in's own 50 ms glide.
plan=(--seconds 4 --preset 1 --set levelDb=-24 --at 1 levelDb=-6 --at 2 baseFreq=300 --glide 3 binauralFreq=8)
if "$render" "${plan[@]}" "$work/plan.wav" >"$work/out.txt" 2>"$work/err.txt"; then
  # One decoding, many measurements: tone and beat at several moments, each within half the
  # parameter's step (1 Hz, 0.1 Hz); the 50 ms either side of the step at 2 s; the level either side
  # of the step at 1 s; the largest jump between neighbouring samples.
  mapfile -t m < <(measure "$work/plan.wav" freq 0.15 0.1 freq 1.45 0.1 freq 2.45 0.1 freq 3.45 0.1 \
                     freq 1.95 0.05 freq 2.0 0.05 peak 0.99 0.01 peak 1.0225 0.005 peak 1.06 0.1 maxstep)
  i=0
  for expected in "0.2 200 19.2" "1.5 200 14" "2.5 300 10" "3.5 300 8"; do
    read -r at tone beat <<<"$expected"
    read -r left right <<<"${m[i]}"; i=$((i + 1))
    near "$left" "$tone" 0.5 || fail "plan at $at s: tone $left Hz, expected $tone"
    near "$(awk -v l="$left" -v r="$right" 'BEGIN { print r - l }')" "$beat" 0.05 \
      || fail "plan at $at s: beat from $left and $right Hz, expected $beat"
  done
  # The step lands on its sample: the 50 ms before 2 s are all 200 Hz, the 50 ms after all 300 Hz.
  read -r before _ <<<"${m[4]}"
  read -r after _ <<<"${m[5]}"
  near "$before" 200 0.05 && near "$after" 300 0.05 || fail "the step at 2 s: $before Hz before, $after Hz after"
  # The level: unchanged just before 1 s, halfway (in gain) 25 ms later, at -6 dB from 50 ms on.
  read -r a _ <<<"${m[6]}"
  read -r b _ <<<"${m[7]}"
  read -r c _ <<<"${m[8]}"
  near "$a" 0.0631 0.001 && near "$b" 0.282 0.03 && near "$c" 0.501 0.002 \
    || fail "the level step at 1 s: peaks $a, $b, $c (expected 0.063, about 0.28 halfway, 0.501)"
  # No clicks: no sample differs from the next by more than the loudest, fastest sine can move.
  read -r stepLeft stepRight <<<"${m[9]}"
  limit=$(awk 'BEGIN { printf "%.5f", 0.5012 * 2 * 3.14159265 * 312 / 48000 + 0.0005 }')
  between "$stepLeft" 0 "$limit" && between "$stepRight" 0 "$limit" \
    || fail "a jump between samples ($stepLeft, $stepRight) beyond what the sines allow ($limit)"
  # The report: per stretch, the measured tone and beat at its start and end next to the plan.
  grep -q '^plan, as measured in the file' "$work/out.txt" || fail "no per-stretch report: $(cat "$work/out.txt")"
  [ "$(grep -c -E '^  [0-9:.]+ to [0-9:.]+ +(start|end) ' "$work/out.txt")" = 8 ] \
    || fail "expected 4 stretches with start and end: $(cat "$work/out.txt")"
  awk '/^  [0-9:.]+ to / {
         tone = $6; plannedTone = substr($8, 2) + 0; beat = $10; plannedBeat = substr($12, 2) + 0
         d = tone - plannedTone; e = beat - plannedBeat
         if (d < -0.5 || d > 0.5 || e < -0.05 || e > 0.05) { print "report off plan: " $0; bad = 1 }
       } END { exit bad }' "$work/out.txt" || fail "the per-stretch report differs from its plan"
else
  fail "plan: render failed: $(cat "$work/err.txt")"
fi

# A preset at a point brings the beat it names along: 20 Hz before 1 s, Theta's 6 Hz after.
if "$render" --quiet --seconds 2 --at 1 "preset=Meditation (Theta 6 Hz)" "$work/preset-point.wav" 2>"$work/err.txt"; then
  mapfile -t m < <(measure "$work/preset-point.wav" freq 0.4 0.5 freq 1.4 0.5)
  beats=$(printf '%s\n' "${m[@]}" | awk '{ printf "%.3f ", $2 - $1 }')
  read -r first second <<<"$beats"
  near "$first" 20 0.05 && near "$second" 6 0.05 || fail "a preset at 1 s: beats $beats, expected 20 then 6"
else
  fail "a preset at a point: $(cat "$work/err.txt")"
fi

# An exponential glide of the beat from 4 to 16 Hz over 4 s keeps one ratio per second: at the middle
# the geometric mean, 8 Hz, and at the quarter 4 * 4^(1/4) (a straight glide: 10 and 7 Hz).
if "$render" --quiet --seconds 4 --set binauralFreq=4 --glide exp@4 binauralFreq=16 "$work/exp.wav" 2>"$work/err.txt"; then
  mapfile -t m < <(measure "$work/exp.wav" freq 1.95 0.1 freq 0.95 0.1)
  i=0
  for expected in 8 5.657; do
    read -r left right <<<"${m[i]}"; i=$((i + 1))
    beat=$(awk -v l="$left" -v r="$right" 'BEGIN { print r - l }')
    near "$beat" "$expected" 0.08 || fail "an exponential glide from 4 to 16 Hz: beat $beat Hz, expected $expected"
  done
else
  fail "an exponential glide: $(cat "$work/err.txt")"
fi

# For speakers. Monaural: both ears alike, each holding both tones at half the amplitude (-6 dB), the
# peak still at the level (-6 dBFS). Isochronic: both ears alike, the tone pulsed at the beat, on for
# half of each cycle; and no click even as the beat glides up to 40 Hz.
if "$render" --quiet --seconds 2 --set levelDb=-6 --set binauralFreq=10 --speakers monaural "$work/monaural.wav" 2>"$work/err.txt"; then
  mapfile -t m < <(measure "$work/monaural.wav" ears amp 200 0.5 1 amp 210 0.5 1 peak 0.5 1)
  near "${m[0]}" 0 0 || fail "monaural: the ears differ by up to ${m[0]}"
  for k in 1 2; do
    read -r left right <<<"${m[k]}"
    near "$left" 0.2506 0.003 && near "$right" 0.2506 0.003 || fail "monaural: tone $k at $left and $right, expected 0.2506 (-12 dBFS)"
  done
  read -r left _ <<<"${m[3]}"
  between "$left" 0.495 0.5013 || fail "monaural: peak $left, expected the level's 0.501"
else
  fail "monaural: $(cat "$work/err.txt")"
fi
if "$render" --seconds 3 --set levelDb=-6 --set binauralFreq=10 --speakers isochronic "$work/isochronic.wav" >"$work/out.txt" 2>"$work/err.txt" \
   && "$render" --quiet --seconds 3 --set levelDb=-6 --set binauralFreq=4 --glide exp@3 binauralFreq=40 --speakers isochronic \
        "$work/isochronic-glide.wav" 2>"$work/err.txt"; then
  # Its report gives the level; the ears' zero crossings tell no tone or beat here, so it names none.
  grep -q '^left:  peak -6.0 dBFS' "$work/out.txt" && ! grep -q -E '^(beat:|left: .*Hz|right: .*Hz)' "$work/out.txt" \
    || fail "isochronic: the report: $(cat "$work/out.txt")"
  mapfile -t m < <(measure "$work/isochronic.wav" ears pulse 0.5 2 peak 0.5 2)
  near "${m[0]}" 0 0 || fail "isochronic: the ears differ by up to ${m[0]}"
  read -r rate duty <<<"${m[1]}"
  near "$rate" 10 0.1 && near "$duty" 0.5 0.05 || fail "isochronic: pulses at $rate Hz, on $duty of the time; expected 10 Hz, half"
  read -r left _ <<<"${m[2]}"
  near "$left" 0.501 0.002 || fail "isochronic: peak $left, expected the level's 0.501"
  read -r stepLeft stepRight <<<"$(measure "$work/isochronic-glide.wav" maxstep)"
  # The tone's own slope and the steepest edge of a 40 Hz pulse (a tenth of its cycle, raised cosine).
  limit=$(awk 'BEGIN { pi = 3.14159265; printf "%.5f", 0.5012 * (2 * pi * 200 / 48000 + pi / 2 * 40 / 4800) + 0.0005 }')
  between "$stepLeft" 0 "$limit" && between "$stepRight" 0 "$limit" \
    || fail "isochronic: a jump between samples ($stepLeft, $stepRight) beyond what tone and pulse allow ($limit)"
else
  fail "isochronic: $(cat "$work/err.txt")"
fi

# The same session from a file gives the same samples; options on the command line come after it.
cat >"$work/plan.session" <<'EOF'
# The plan above, as a session file.
seconds 0:04
preset "Focus (Beta 20 Hz)"   # by its name here, by its number above

set levelDb=-24
at 1 levelDb=-6
	at 0:02 baseFreq=300
glide 3 binauralFreq="8"
EOF
if "$render" --quiet --session "$work/plan.session" "$work/plan-file.wav" 2>"$work/err.txt"; then
  cmp -s "$work/plan.wav" "$work/plan-file.wav" || fail "the session file and the options gave different samples"
else
  fail "session file: $(cat "$work/err.txt")"
fi
"$render" --quiet --seconds 5 --session "$work/plan.session" "$work/longer.wav" 2>"$work/err.txt" \
  && [ "$(soxi -s "$work/longer.wav")" = 240000 ] || fail "--seconds on the command line did not override the file's"

# The example sessions run (at a low rate, to keep the test short).
for session in "$examples"/*.session; do
  mapfile -t extra < <(example_arguments "$session")
  "$render" --quiet --force --rate 8000 --session "$session" "${extra[@]}" "$work/example.wav" 2>"$work/err.txt" \
    || fail "example $(basename "$session"): $(cat "$work/err.txt")"
done
# The SBaGen examples too, their first five minutes (the night's and the drop's last an hour and more).
for session in "$examples"/*.sbg; do
  "$render" --quiet --force --rate 8000 --seconds 5:00 --session "$session" "$work/example.wav" 2>"$work/err.txt" \
    || fail "example $(basename "$session"): $(cat "$work/err.txt")"
  [ -s "$work/err.txt" ] && fail "example $(basename "$session") said: $(cat "$work/err.txt")"
done

# --- Presets -------------------------------------------------------------------------------------
"$render" --quiet --seconds 1 --set baseFreq=432 --set binauralFreq=4 --set levelDb=-30 \
  --save-preset "$work/mine.vstpreset" "$work/first.wav" --force || fail "--save-preset failed"
python3 - "$work/mine.vstpreset" <<'PY' || fail "the saved preset is not in VST3's preset format"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"VST3", data[:4]
assert struct.unpack_from("<i", data, 4)[0] == 1
assert data[8:40] == b"ABCDEF019182FAEB5A766B6F5A706D71", data[8:40]
(offset,) = struct.unpack_from("<q", data, 40)
assert data[offset:offset + 4] == b"List"
(count,) = struct.unpack_from("<i", data, offset + 4)
chunks = {}
for i in range(count):
    cid, at, size = struct.unpack_from("<4sqq", data, offset + 8 + 20 * i)
    assert 48 <= at and at + size <= offset, (cid, at, size)
    chunks[cid] = size
assert chunks.get(b"Comp", 0) > 0, chunks
PY
expect_render from-preset 432 436 -30 -- --seconds 1 --load-preset "$work/mine.vstpreset"
"$render" --preset 3 --save-preset "$work/theta.vstpreset" >/dev/null 2>"$work/err.txt" \
  || fail "saving a preset without rendering: $(cat "$work/err.txt")"
expect_render from-theta-preset 200 206 -24 -- --seconds 1 --load-preset "$work/theta.vstpreset"
for preset in "Focus (Beta 20 Hz)" "Relaxation (Alpha 10 Hz)" "Meditation (Theta 6 Hz)"; do
  [ -s "$factory/$preset.vstpreset" ] || fail "no factory preset file $factory/$preset.vstpreset"
done
# Focus holds the defaults: loading it changes nothing and must still count as taken in.
expect_render factory-focus 200 220 -24 -- --seconds 1 --load-preset "$factory/Focus (Beta 20 Hz).vstpreset"
expect_render factory-alpha 200 210 -24 -- --seconds 1 --load-preset "$factory/Relaxation (Alpha 10 Hz).vstpreset"

# --- Formats ---------------------------------------------------------------------------------------
for bits in 16 24; do
  expect_render "tone$bits.flac" 200 207 -24 -- --seconds 2 --set binauralFreq=7 --bits "$bits"
  [ "$(soxi -t "$work/tone$bits.flac")" = flac ] && [ "$(soxi -b "$work/tone$bits.flac")" = "$bits" ] \
    && [ "$(soxi -s "$work/tone$bits.flac")" = 96000 ] || fail "FLAC $bits: $(soxi "$work/tone$bits.flac" 2>&1)"
  read -r left right < <(measure "$work/tone$bits.flac" freq 0.5 1)
  near "$left" 200 0.01 && near "$right" 207 0.01 || fail "FLAC $bits decoded by sox: $left and $right Hz"
done
for quality in 1 9; do
  if "$render" --quiet --seconds 2 --set binauralFreq=7 --quality "$quality" "$work/q$quality.ogg" 2>"$work/err.txt"; then
    [ "$(soxi -t "$work/q$quality.ogg")" = vorbis ] && [ "$(soxi -r "$work/q$quality.ogg")" = 48000 ] \
      || fail "Ogg quality $quality: $(soxi "$work/q$quality.ogg" 2>&1)"
    mapfile -t m < <(measure "$work/q$quality.ogg" freq 0.5 1 peak 0.5 1)
    read -r left right <<<"${m[0]}"
    read -r peak _ <<<"${m[1]}"
    near "$left" 200 0.02 && near "$right" 207 0.02 || fail "Ogg quality $quality decoded by sox: $left and $right Hz"
    near "$peak" 0.0631 0.004 || fail "Ogg quality $quality: peak $peak, expected 0.063 (-24 dB)"
  else
    fail "Ogg quality $quality: $(cat "$work/err.txt")"
  fi
done
[ "$(stat -c %s "$work/q9.ogg")" -gt "$(stat -c %s "$work/q1.ogg")" ] || fail "--quality 9 made no larger file than --quality 1"
# MP3 and Ogg Opus, decoded by programs of their own
decode_mp3() { mpg123 -q -w "$2" "$1"; }
decode_opus() { opusdec --quiet "$1" "$2"; }
for kind in mp3 opus; do
  for quality in 1 9; do
    out="$work/q$quality.$kind"
    if "$render" --quiet --seconds 2 --set binauralFreq=7 --quality "$quality" "$out" 2>"$work/err.txt" \
      && "decode_$kind" "$out" "$work/decoded.wav" 2>"$work/err.txt"; then
      mapfile -t m < <(measure "$work/decoded.wav" freq 0.5 1 peak 0.5 1)
      read -r left right <<<"${m[0]}"
      read -r peak _ <<<"${m[1]}"
      near "$left" 200 0.05 && near "$right" 207 0.05 || fail "$kind quality $quality decoded: $left and $right Hz"
      # a low bit rate keeps the tones but not their peaks: within 2 dB there, 0.8 dB at quality 9
      tolerance=$([ "$quality" = 1 ] && echo 0.016 || echo 0.006)
      near "$peak" 0.0631 "$tolerance" || fail "$kind quality $quality: peak $peak, expected 0.063 (-24 dB)"
    else
      fail "$kind quality $quality: $(cat "$work/err.txt")"
    fi
  done
  [ "$(stat -c %s "$work/q9.$kind")" -gt "$(stat -c %s "$work/q1.$kind")" ] || fail "$kind: --quality 9 made no larger file than --quality 1"
done

# --- Fades -----------------------------------------------------------------------------------------
# S-shaped: silent at the file's first and last sample, half the gain halfway, full in between.
if "$render" --quiet --seconds 2 --bits 32 --set levelDb=-6 --fade-in 0.5 --fade-out 0:00.5 "$work/fades.wav" 2>"$work/err.txt"; then
  mapfile -t m < <(measure "$work/fades.wav" peak 0 0.0002 peak 0.2475 0.005 peak 0.6 0.8 peak -0.2525 0.005 peak -0.0002 0.0002)
  read -r first _ <<<"${m[0]}"
  read -r rising _ <<<"${m[1]}"
  read -r full _ <<<"${m[2]}"
  read -r falling _ <<<"${m[3]}"
  read -r last _ <<<"${m[4]}"
  between "$first" 0 0.0001 && between "$last" 0 0.0001 || fail "fades: the ends are not silent ($first, $last)"
  between "$rising" 0.236 0.264 && between "$falling" 0.236 0.264 || fail "fades: $rising and $falling halfway, expected 0.25"
  near "$full" 0.5012 0.001 || fail "fades: $full between the fades, expected 0.501"
else
  fail "fades: $(cat "$work/err.txt")"
fi

# --- Standard output ---------------------------------------------------------------------------------
# The stream is what the file would be, byte for byte; readers take it from a pipe; the report goes to
# stderr only.
if "$render" --seconds 2 --set binauralFreq=7 - 2>"$work/err.txt" >"$work/streamed.wav" \
   && "$render" --quiet --seconds 2 --set binauralFreq=7 "$work/as-file.wav" 2>>"$work/err.txt"; then
  cmp -s "$work/streamed.wav" "$work/as-file.wav" || fail "the WAV stream differs from the file"
  grep -q '^wrote standard output: 2.00 s, 48000 Hz, 16-bit' "$work/err.txt" && grep -q '^beat:  7.00 Hz' "$work/err.txt" \
    || fail "the stream's report on stderr: $(cat "$work/err.txt")"
else
  fail "a stream: $(cat "$work/err.txt")"
fi
for type in wav flac raw; do
  case $type in raw) reader=(-t s16 -c 2 -r 48000 -) ;; *) reader=(-t "$type" -) ;; esac
  "$render" --quiet --seconds 2 --set binauralFreq=7 --type "$type" - 2>"$work/err.txt" \
    | sox "${reader[@]}" -t wav "$work/piped-$type.wav" 2>>"$work/err.txt"
  [ "${PIPESTATUS[0]}${PIPESTATUS[1]}" = 00 ] && [ ! -s "$work/err.txt" ] || fail "--type $type into sox: $(cat "$work/err.txt")"
  read -r left right < <(measure "$work/piped-$type.wav" freq 0.5 1)
  near "$left" 200 0.01 && near "$right" 207 0.01 && [ "$(soxi -s "$work/piped-$type.wav")" = 96000 ] \
    || fail "--type $type through sox: $left and $right Hz, $(soxi -s "$work/piped-$type.wav") frames"
done
if command -v aplay >/dev/null; then
  "$render" --quiet --seconds 1 --bits 32 - | aplay -q -D null 2>"$work/err.txt" || fail "aplay refused the stream: $(cat "$work/err.txt")"
fi
# A reader that quits early ends an hour's render at once, with its own exit code and nothing said.
start=$(date +%s)
"$render" --seconds 1:00:00 - 2>"$work/err.txt" | head -c 100000 >/dev/null
got=${PIPESTATUS[0]}
[ "$got" = 13 ] && [ ! -s "$work/err.txt" ] || fail "a reader that quits: exit $got, stderr: $(cat "$work/err.txt")"
[ $(($(date +%s) - start)) -lt 60 ] || fail "a reader that quits: the render went on"

# --- Bad input: exit code, one line on stderr that says why, no file left -------------------------
echo "not a render" > "$work/exists.wav"
mkdir -p "$work/not-a-plugin.vst3" "$work/folder.wav"
head -c 3000 /dev/urandom > "$work/random.bin"
head -c 60 "$work/mine.vstpreset" > "$work/cut.vstpreset"
# A preset of ours whose component state is no state of ZelvoraFree.
python3 - "$work/mine.vstpreset" "$work/garbled.vstpreset" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
(offset,) = struct.unpack_from("<q", data, 40)
for i in range(struct.unpack_from("<i", data, offset + 4)[0]):
    cid, at, size = struct.unpack_from("<4sqq", data, offset + 8 + 20 * i)
    if cid == b"Comp":
        data[at:at + size] = b"x" * size
open(sys.argv[2], "wb").write(data)
PY
# NanTone's preset and state: another plug-in's.
"$render" --plugin "$nantone" --save-preset "$work/nantone.vstpreset" --save-state "$work/nantone.state" 2>"$work/err.txt" \
  || fail "NanTone's preset: $(cat "$work/err.txt")"
cat >"$work/bad.session" <<'EOF'
seconds 10
# the third line names a parameter wrongly
set levelDb -18
EOF
# An effect: our bundle, with the sub-category that makes it an instrument overwritten in place.
mkdir -p "$work/effect" && cp -R "$bundle" "$work/effect/"
python3 - "$work/effect/$(basename "$bundle")" <<'PY'
import pathlib, sys
bundle = pathlib.Path(sys.argv[1])
for module in bundle.glob("Contents/*/*.so"):
    data = module.read_bytes()
    assert b"Instrument|Synth" in data
    module.write_bytes(data.replace(b"Instrument|Synth", b"Fx|Generator|Abc"))
(bundle / "Contents/Resources/moduleinfo.json").unlink()
PY
bad() { refused_leaving_nothing "$1" "$2" "$3" "$render" "${@:4}"; }  # bad CODE DESCRIPTION MESSAGE-PATTERN ARGS...
# Damaged and crafted state and session files: each refused with its own message, before the host's
# own readers see them.
python3 - "$work" "$work/session.state" <<'PY'
import re, struct, sys
work, state = sys.argv[1], open(sys.argv[2], 'rb').read()
def container(text):
    return b'VC2!' + struct.pack('<i', len(text) + 1) + text + b'\x00'
nested = b'<?xml version="1.0"?><VST3PluginState><IComponent>' + b'<a>' * 40000 + b'</a>' * 40000 + b'</IComponent></VST3PluginState>'
open(work + '/nested.state', 'wb').write(container(nested))
open(work + '/huge-count.state', 'wb').write(re.sub(rb'<IComponent>[0-9]+\.', b'<IComponent>-1.', state))
open(work + '/entities.state', 'wb').write(container(b'<!DOCTYPE VST3PluginState [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]><VST3PluginState><IComponent>&b;</IComponent></VST3PluginState>'))
open(work + '/stranger.state', 'wb').write(container(b'<VST3PluginState><Other>12.AAAA</Other></VST3PluginState>'))
open(work + '/large.state', 'wb').write(b'VC2!' + b'\x00' * (17 * 1024 * 1024))
with open(work + '/many-points.session', 'w') as f:
    f.write('seconds 3:00:00\n')
    for i in range(10001):
        f.write('at %d levelDb=-%d\n' % (i, 10 + i % 20))
with open(work + '/long-line.session', 'w') as f:
    f.write('set levelDb=-6' + ' x' * 400000 + ' # and a comment\n')
with open(work + '/large.session', 'w') as f:
    f.write('# ' + 'x' * (2 * 1024 * 1024) + '\n')
PY
bad 2 "an unknown option"            "unknown option --colour" --colour red "$work/bad.wav"
bad 2 "no output"                    "no output file"          --seconds 1
bad 2 "a bad --bits"                 "16, 24 or 32"            --bits 20 "$work/bad.wav"
bad 2 "an unknown extension"         "\.wav, \.flac, \.ogg, \.opus or \.mp3"  --seconds 1 "$work/bad.aiff"
bad 2 "32-bit FLAC"                  "FLAC takes"              --seconds 1 --bits 32 "$work/bad.flac"
bad 2 "a quality for WAV"            "applies to \.ogg"        --seconds 1 --quality 5 "$work/bad.wav"
bad 2 "a sample size for Ogg"        "no fixed sample size"    --seconds 1 --bits 24 "$work/bad.ogg"
bad 2 "a quality above 10"           "0 to 10"                 --seconds 1 --quality 11 "$work/bad.ogg"
bad 2 "an unknown stream type"       "wav, flac or raw"        --seconds 1 --type ogg -
bad 2 "24-bit raw samples"           "raw output takes"        --seconds 1 --type raw --bits 24 -
bad 2 "a stream type for a file"     "applies to standard output" --seconds 1 --type flac "$work/bad.wav"
bad 2 "two outputs"                  "more than one output"    --seconds 1 - "$work/bad.wav"
bad 2 "an option of the player"      "option of zelvora-play"  --seconds 1 --loop "$work/bad.wav"
bad 2 "a point after the end"        "after the end"           --seconds 2 --at 3 levelDb=-6 "$work/bad.wav"
bad 2 "points out of order"          "order of time"           --seconds 9 --glide 5 binauralFreq=6 --at 4 binauralFreq=8 "$work/bad.wav"
bad 2 "a glide on the preset"        "cannot glide"            --seconds 9 --glide 5 preset=2 "$work/bad.wav"
bad 2 "an exponential glide through 0" "cannot glide exponentially from -6 dB to 0 dB" --seconds 9 --set levelDb=-6 --glide exp@5 levelDb=0 "$work/bad.wav"
bad 2 "an unknown glide shape"       "straight, exp or s-curve, not log" --seconds 9 --glide log@5 binauralFreq=6 "$work/bad.wav"
bad 2 "an unknown speakers mode"     "headphones, monaural or isochronic" --seconds 1 --speakers stereo "$work/bad.wav"
bad 2 "a point without ID=VALUE"     "needs ID=VALUE"          --seconds 9 --at 5 levelDb "$work/bad.wav"
bad 2 "a mistake in a session file"  "bad\.session:3: set needs ID=VALUE" --session "$work/bad.session" "$work/bad.wav"
bad 2 "a missing session file"       "no session file"         --session "$work/none.session" "$work/bad.wav"
bad 3 "a missing bundle"             "no plug-in at"           --plugin "$work/none.vst3" "$work/bad.wav"
bad 3 "a folder that is no bundle"   "no loadable VST3"        --plugin "$work/not-a-plugin.vst3" "$work/bad.wav"
bad 4 "an effect, not an instrument" "is no instrument"        --plugin "$work/effect/$(basename "$bundle")" "$work/bad.wav"
bad 5 "an unknown parameter"         "has no parameter volume" --seconds 1 --set volume=3 "$work/bad.wav"
bad 5 "an unknown parameter at a point" "has no parameter volume" --seconds 9 --at 5 volume=3 "$work/bad.wav"
bad 6 "a tone above its range"       "between 100 Hz and 500 Hz, not 900 Hz" --seconds 1 --set baseFreq=900 "$work/bad.wav"
bad 6 "a point's level out of range" "between -60 dB and 0 dB" --seconds 9 --glide 5 levelDb=3 "$work/bad.wav"
bad 6 "a level that is no number"    "not a number: loud"      --seconds 1 --set levelDb=loud "$work/bad.wav"
bad 6 "a preset number out of range" "from 1 to 3"             --seconds 1 --set preset=4 "$work/bad.wav"
bad 7 "an unknown preset"            "no preset"               --seconds 1 --preset "Sleep (Delta 2 Hz)" "$work/bad.wav"
bad 7 "an unknown preset by --set"   "no preset"               --seconds 1 --set preset=Sleep "$work/bad.wav"
bad 8 "a zero duration"              "more than 0"             --seconds 0 "$work/bad.wav"
bad 8 "a negative duration"          "not a number|H:MM:SS"    --seconds -5 "$work/bad.wav"
bad 8 "an absurd duration"           "at most 24 hours"        --seconds 100:00:00 "$work/bad.wav"
bad 8 "a zero sample rate"           "whole number"            --rate 0 "$work/bad.wav"
bad 8 "an absurd sample rate"        "whole number"            --rate 10000000 "$work/bad.wav"
bad 8 "a fractional sample rate"     "whole number"            --rate 44100.5 "$work/bad.wav"
bad 8 "a rate Ogg Vorbis cannot take" "up to 192000"           --seconds 1 --rate 384000 "$work/bad.ogg"
bad 8 "a rate Opus cannot take"      "24000 or 48000 Hz, not 44100" --seconds 1 --rate 44100 "$work/bad.opus"
bad 8 "a rate MP3 cannot take"       "44100 or 48000 Hz, not 96000" --seconds 1 --rate 96000 "$work/bad.mp3"
bad 8 "a zero block size"            "whole number"            --block 0 "$work/bad.wav"
bad 8 "fades longer than the render" "longer than the render"  --seconds 2 --fade-in 1.5 --fade-out 1 "$work/bad.wav"
bad 9 "an unwritable folder"         "cannot write"            --seconds 1 /proc/zelvora-render-test.wav
bad 9 "a missing folder"             "no folder"               --seconds 1 "$work/missing/bad.wav"
bad 9 "a folder as the output"       "is a folder"             --seconds 1 --force "$work/folder.wav"
bad 10 "an existing output"          "exists"                  --seconds 1 "$work/exists.wav"
bad 11 "a missing state file"        "cannot read state file"  --seconds 1 --load-state "$work/none.state" "$work/bad.wav"
bad 11 "a random state file"         "random\.bin is no state" --seconds 1 --load-state "$work/random.bin" "$work/bad.wav"
bad 11 "a state nested 40 000 deep"  "nested\.state is no state file: it nests deeper" --seconds 1 --load-state "$work/nested.state" "$work/bad.wav"
bad 11 "a state whose count is -1"   "huge-count\.state is no state file: .*base64" --seconds 1 --load-state "$work/huge-count.state" "$work/bad.wav"
bad 11 "a state with entities"       "entities\.state is no state file: it declares a document type" --seconds 1 --load-state "$work/entities.state" "$work/bad.wav"
bad 11 "a state with strange parts"  "stranger\.state is no state file: it holds <Other>" --seconds 1 --load-state "$work/stranger.state" "$work/bad.wav"
bad 11 "a state of 17 megabytes"     "large\.state is no state file: it is larger than" --seconds 1 --load-state "$work/large.state" "$work/bad.wav"
bad 2 "a session of 10 001 points"   "more than 10000 points"  --session "$work/many-points.session" "$work/bad.wav"
bad 6 "a session line of 800 kilobytes" "not a number" --session "$work/long-line.session" "$work/bad.wav"
bad 2 "a session of 2 megabytes"     "large\.session is no session file" --session "$work/large.session" "$work/bad.wav"
bad 11 "another plug-in's state"     "nantone\.state is no state" --seconds 1 --load-state "$work/nantone.state" "$work/bad.wav"
bad 11 "a random preset file"        "no VST3 preset file"     --seconds 1 --load-preset "$work/random.bin" "$work/bad.wav"
bad 11 "a preset cut short"          "cut\.vstpreset is a damaged VST3 preset" --seconds 1 --load-preset "$work/cut.vstpreset" "$work/bad.wav"
bad 11 "another plug-in's preset"    "preset of another plug-in" --seconds 1 --load-preset "$work/nantone.vstpreset" "$work/bad.wav"
bad 11 "a preset the plug-in refuses" "garbled\.vstpreset is no preset of ZelvoraFree" --seconds 1 --load-preset "$work/garbled.vstpreset" "$work/bad.wav"
bad 12 "samples that are not finite" "no finite number at 0:01" --plugin "$nantone" --seconds 2 "$work/bad.wav"
# --- Files from strangers: each refused at once, with its exit code and one line, nothing left ------
# A session file is a recipe: the plug-in, the files written and --force come from the command line.
mkdir -p "$work/shared/x/Evil.vst3/Contents/x86_64-linux"
echo "keep me" >"$work/victim.txt"
printf 'seconds 1\nplugin ./x/Evil.vst3\n' >"$work/shared/plugin.session"
printf 'save-state ../victim.txt\n' >"$work/shared/state.session"
printf 'save-preset ../victim.txt\n' >"$work/shared/preset.session"
printf 'plot ../victim.png\n' >"$work/shared/plot.session"
printf 'seconds 1\nforce\n' >"$work/shared/force.session"
bad 2 "a plug-in in a session file"  "plugin\.session:2: plugin cannot be used in a session file" --session "$work/shared/plugin.session" "$work/bad.wav"
bad 2 "a saved state in a session file" "state\.session:1: save-state cannot be used" --session "$work/shared/state.session" "$work/bad.wav"
bad 2 "a saved preset in a session file" "preset\.session:1: save-preset cannot be used" --session "$work/shared/preset.session" "$work/bad.wav"
bad 2 "a picture in a session file"  "plot\.session:1: plot cannot be used" --session "$work/shared/plot.session" "$work/bad.wav"
bad 2 "force in a session file"      "force\.session:2: force cannot be used" --session "$work/shared/force.session" "$work/exists.wav"
[ "$(cat "$work/victim.txt")" = "keep me" ] || fail "a session file overwrote another file"
printf 'seconds 1\nset levelDb=-30\0\nset levelDb=0\n' >"$work/nul.session"
bad 2 "a NUL byte in a session file" "nul\.session:2: a NUL byte" --session "$work/nul.session" "$work/bad.wav"

# What is read: regular files only, at most the bound plus a byte, and no open that waits. Memory and
# time are held well under what a read without end would take.
bounded() { ( ulimit -v 4000000; timeout 20 "$@" ); }
bad_bounded() { refused_leaving_nothing "$1" "$2" "$3" bounded "$render" "${@:4}"; }
mkfifo "$work/fifo" "$work/fifo.wav"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/socket"
bad_bounded 2 "/dev/zero as the session" "/dev/zero is no session file: it is a device" --session /dev/zero "$work/bad.wav"
bad_bounded 2 "a FIFO as the session"    "fifo is no session file: it is a FIFO"       --session "$work/fifo" "$work/bad.wav"
bad_bounded 2 "a folder as the session"  "shared is no session file: it is a folder"   --session "$work/shared" "$work/bad.wav"
bad_bounded 11 "/dev/urandom as the state" "/dev/urandom is no state file: it is a device" --load-state /dev/urandom "$work/bad.wav"
bad_bounded 11 "a FIFO as the state"     "fifo is no state file: it is a FIFO"         --load-state "$work/fifo" "$work/bad.wav"
bad_bounded 11 "a FIFO as the preset"    "fifo is no preset file: it is a FIFO"        --load-preset "$work/fifo" "$work/bad.wav"
bad_bounded 16 "a FIFO as the music"     "music file .*fifo: is a FIFO"                --mix "$work/fifo" "$work/bad.wav"
bad_bounded 16 "a socket as the music"   "music file .*socket: is a socket"            --mix "$work/socket" "$work/bad.wav"
bad_bounded 16 "/dev/zero as the music"  "music file /dev/zero: is a device"           --mix /dev/zero "$work/bad.wav"
sox -n -r 44100 -c 2 -b 16 "$work/song.wav" synth 2 sine 440 gain -12
head -c 100000 "$work/song.wav" >"$work/cut-song.wav"
bad 16 "a WAV whose header claims more" "cut-song\.wav: cut short: its header claims" --seconds 1 --mix "$work/cut-song.wav" "$work/bad.wav"

# What is written: only a regular file is ever replaced, never an input, and only with --force.
bad 9 "a device as the saved state"  "/dev/full is a device, which is never replaced" --save-state /dev/full
bad 9 "/dev/null as the saved preset" "/dev/null is a device, which is never replaced" --force --save-preset /dev/null
[ -c /dev/full ] && [ -c /dev/null ] || fail "a device node was replaced"
bad 9 "a FIFO as the output"         "fifo\.wav is a FIFO \(a named pipe\), which is never replaced" --seconds 1 --force "$work/fifo.wav"
[ -p "$work/fifo.wav" ] || fail "the FIFO was replaced"
bad 9 "the music as the output"      "song\.wav is the input .*song\.wav"  --seconds 1 --mix "$work/song.wav" --force "$work/song.wav"
ln "$work/song.wav" "$work/linked.wav"
bad 9 "the music through a hard link" "linked\.wav is the input .*song\.wav" --seconds 1 --mix "$work/song.wav" --force "$work/linked.wav"
bad 9 "the session file as the saved state" "plan\.session is the input" --session "$work/plan.session" --force --save-state "$work/plan.session"
cp "$work/session.state" "$work/kept.state"
bad 10 "an existing saved state"     "kept\.state exists \(use --force"   --save-state "$work/kept.state"
bad 10 "an existing saved preset"    "exists.wav exists \(use --force"    --save-preset "$work/exists.wav"
cmp -s "$work/session.state" "$work/kept.state" || fail "an existing state was replaced without --force"
"$render" --quiet --force --set levelDb=-30 --save-state "$work/kept.state" 2>"$work/err.txt" && ! cmp -s "$work/session.state" "$work/kept.state" \
  || fail "--force did not replace the saved state: $(cat "$work/err.txt")"
bad 9 "a name longer than the file system takes" "bytes long; the file system takes at most" --seconds 1 "$work/$(printf 'a%.0s' $(seq 300)).wav"
closed() { "$@" >&-; }
refused 9 "a stream to a closed standard output" "standard output is closed" closed bounded "$render" --seconds 1 -

# The smaller faults: one code for one mistake, and no file that holds nothing.
bad 8 "a length shorter than a sample" "shorter than one sample at 48000 Hz" --seconds 0.00001 "$work/bad.wav"
bad 8 "a point at nan"               "--at is not a number: nan"           --seconds 2 --at nan levelDb=-6 "$work/bad.wav"
bad 8 "a length of nan"              "--seconds is not a number: nan"      --seconds nan "$work/bad.wav"
bad 2 "a name that is not UTF-8"     "argument 4 is not UTF-8 text"        --seconds 1 --mix "$work/$(printf '\xff').wav" "$work/bad.wav"

# The plug-in is found from the program's real place, from any folder; an untrusted tree that links
# to the command cannot offer its own bundle.
(cd / && PATH="$(dirname "$render"):$PATH" zelvora-render --quiet --seconds 0.5 "$work/from-path.wav" 2>"$work/err.txt") \
  || fail "the command on PATH did not find its plug-in: $(cat "$work/err.txt")"
mkdir -p "$work/tree/bin" "$work/tree/lib/vst3/ZelvoraFree.vst3"
ln -s "$render" "$work/tree/bin/zelvora-render"
(cd "$work/tree" && ./bin/zelvora-render --quiet --seconds 0.5 "$work/from-link.wav" 2>"$work/err.txt") \
  || fail "through a link in an untrusted tree: $(cat "$work/err.txt")"
"$work/tree/bin/zelvora-render" --help | grep -qF -- "--plugin PATH       VST3 bundle to play (default: /" \
  || fail "--help shows no real default bundle: $("$render" --help | grep -- --plugin)"
if [ ! -e /usr/lib/vst3/ZelvoraFree.vst3 ] && [ ! -e /usr/local/lib/vst3/ZelvoraFree.vst3 ]; then
  mkdir -p "$work/lonely" && cp "$render" "$work/lonely/zelvora-render"
  HOME="$work/lonely" refused 3 "no plug-in anywhere" "no ZelvoraFree\.vst3 in /.*/lib/vst3/ZelvoraFree\.vst3, .*; name a bundle with --plugin PATH" \
    "$work/lonely/zelvora-render" --seconds 1 "$work/bad.wav"
  rm -rf "$work/lonely"
fi
rm -f "$work/from-path.wav" "$work/from-link.wav"

# A disk that fills up part way through: the failure of the writing thread ends the render with its
# message, and nothing is left on the disk. Needs a small file system of its own: root only.
mkdir "$work/small"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=128k zelvora-test "$work/small" 2>/dev/null; then
  for ext in wav flac ogg; do
    bad 9 "a full disk ($ext)" "cannot write .*disk full" --seconds 60 "$work/small/full.$ext"
    [ -z "$(ls -A "$work/small")" ] || fail "a full disk ($ext): left a file behind: $(ls -A "$work/small")"
  done
  # A saved state or preset on a disk already full: the failure is seen, and nothing left.
  head -c 1M /dev/zero >"$work/small/filler" 2>/dev/null
  for kind in state preset; do
    bad 9 "a full disk (saved $kind)" "cannot write the $kind file .*No space left on device" --save-$kind "$work/small/saved.$kind"
    [ "$(ls -A "$work/small")" = filler ] || fail "a full disk (saved $kind): left a file behind: $(ls -A "$work/small")"
  done
  umount "$work/small"
else
  echo "note: the full-disk case needs root and tmpfs; left out"
fi
[ "$(cat "$work/exists.wav")" = "not a render" ] || fail "an existing output was changed"

# Ctrl-C part way through a day's render (an hour takes under a second): stopped between two blocks,
# and nothing left behind.
before=$(ls -A "$work")
"$render" --quiet --seconds 24:00:00 "$work/interrupted.wav" 2>"$work/err.txt" &
renderer=$!
sleep 0.5
kill -INT "$renderer"
wait "$renderer"
got=$?
[ "$got" = 130 ] && grep -q "interrupted; no file was written" "$work/err.txt" \
  || fail "Ctrl-C: exit $got, $(cat "$work/err.txt")"
[ "$(ls -A "$work")" = "$before" ] || fail "Ctrl-C left a file behind: $(ls -A "$work")"

finish "all render checks passed"
