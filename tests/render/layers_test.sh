#!/usr/bin/env bash
# The layers of a render, measured in the file by measure.py: a voice alone plays what the instrument
# plays, bit for bit; two voices each at their own tones and levels; noise beds at their RMS, their
# slope per octave, independent in each ear, the same bytes for the same session and others for
# another seed; and the layers that could pass full scale together refused before a sample is written.
#   layers_test.sh ZELVORA-RENDER
set -uo pipefail
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

run() {  # run NAME ARGS...: renders to $work/NAME.wav (32-bit float) or counts a failure
  local name=$1; shift
  "$render" --quiet --force --bits 32 "$@" "$work/$name.wav" 2>"$work/err.txt" \
    || { fail "$name: render failed: $(cat "$work/err.txt")"; return 1; }
}

# compare twice A B: "same" when every sample of B is exactly twice A's; compare tail A B: "same" when
# the last second of B (half as long as A) is A's last second, within 1e-9 (the tones' phases are
# worked out afresh where a render resumes, a rounding apart); compare same A B: "same" when B is A,
# every sample within 1e-7. Read straight from the 32-bit float WAV files (sox would round the floats
# on the way); else how many samples differ. compare step A: the largest step between two neighbouring
# samples of an ear.
compare() {
  python3 - "$@" <<'PY'
import array, struct, sys

def floats(path):
    data = open(path, "rb").read()
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"data":
            samples = array.array("f")
            samples.frombytes(data[at + 8:at + 8 + size])
            return samples
        at += 8 + size + (size & 1)
    sys.exit(f"{path} holds no samples")

how, a = sys.argv[1], floats(sys.argv[2])
if how == "step":
    # the largest step between neighbouring frames of an ear, the pairs interleaved
    print(max(abs(a[i] - a[i - 2]) for i in range(2, len(a))))
    sys.exit(0)
b = floats(sys.argv[3])
if how == "twice":
    fits, pairs = len(a) == len(b) > 0, list(zip([2.0 * v for v in a], b))
elif how == "same":
    fits, pairs = len(a) == len(b) > 0, list(zip(a, b))
else:
    second = 2 * 48000
    fits, pairs = len(a) == 2 * len(b) >= 2 * second, list(zip(a[-second:], b[-second:]))
tolerance = {"twice": 0.0, "same": 1.0e-7}.get(how, 1.0e-9)
differ = sum(1 for x, y in pairs if abs(x - y) > tolerance)
print("same" if fits and differ == 0 else f"{differ} of {len(pairs)} samples differ ({len(a)} and {len(b)} in all)")
PY
}

# --- Voices --------------------------------------------------------------------------------------
# The same settings in the instrument and in a voice: the two together are exactly twice either
# alone, so the voice plays the instrument's samples, bit for bit, through each speakers mode.
tone=(--set baseFreq=300 --set binauralFreq=7 --set levelDb=-20)
for speakers in headphones monaural isochronic; do
  if run alone --seconds 1 --speakers "$speakers" "${tone[@]}" \
     && run twice --seconds 1 --speakers "$speakers" "${tone[@]}" \
          --voice pad --set pad.baseFreq=300 --set pad.binauralFreq=7 --set pad.levelDb=-20; then
    verdict=$(compare twice "$work/alone.wav" "$work/twice.wav")
    [ "$verdict" = same ] || fail "$speakers: a voice beside the instrument with its settings does not double it: $verdict"
  fi
done

# Isochronic, each voice pulses at its own beat: pad at 4 Hz, over the instrument 50 dB under it.
if run pulsed --seconds 3 --speakers isochronic --set levelDb=-60 --voice pad --set pad.binauralFreq=4 --set pad.levelDb=-10; then
  read -r hz duty < <(measure "$work/pulsed.wav" pulse 0.2 2.5)
  near "$hz" 4 0.05 || fail "isochronic: pad pulses at $hz Hz, expected its own beat of 4 Hz"
fi

# Two voices apart and music under them: the instrument at 150 Hz (-20 dB), pad at 450 Hz (-14 dB)
# with a preset's beat, and half a second of 44.1 kHz FLAC (1 and 2 kHz at -6 dB) looped four times
# at -12 dB; each found in its own band at its frequencies and level.
sox -n -r 44100 -c 2 -b 16 "$work/music.flac" synth 0.5 sine 1000 sine 2000 gain -6 || fail "sox could not make the music"
if run two --seconds 2 --set baseFreq=150 --set binauralFreq=6 --set levelDb=-20 \
     --voice pad --set pad.baseFreq=450 --set pad.preset=2 --set pad.levelDb=-14 --mix "$work/music.flac" --set mix.levelDb=-12; then
  sox "$work/two.wav" "$work/low.wav" sinc -n 16383 -300 && sox "$work/two.wav" "$work/middle.wav" sinc -n 16383 300-700 \
    && sox "$work/two.wav" "$work/high.wav" sinc -n 16383 700 || fail "sox could not split the layers"
  for row in "low 150 156 -20" "middle 450 460 -14" "high 1000 2000 -18"; do
    read -r side left right level <<<"$row"
    read -r fl fr < <(measure "$work/$side.wav" freq 0.5 1)
    read -r pl pr < <(measure "$work/$side.wav" peak 0.5 1)
    near "$fl" "$left" 0.05 && near "$fr" "$right" 0.05 || fail "the $side layer: $fl and $fr Hz, expected $left and $right"
    for p in "$pl" "$pr"; do
      near "$(awk -v p="$p" 'BEGIN { print 20 * log(p) / log(10) }')" "$level" 0.1 || fail "the $side layer peaks at $p, expected $level dBFS"
    done
  done
fi

# The report gives the mix's peak and RMS, and no frequency or beat: an ear's zero crossings are the
# mix's, no voice's.
"$render" --force --seconds 1 --voice pad --set levelDb=-30 --set pad.levelDb=-30 "$work/report.wav" >"$work/out.txt" 2>&1 \
  || fail "a render of two voices: $(cat "$work/out.txt")"
grep -q '^left:  peak -24.0 dBFS, RMS -27.0 dBFS$' "$work/out.txt" && ! grep -q -e '^beat:' -e '^left: .*Hz' "$work/out.txt" \
  || fail "the report of two voices: $(cat "$work/out.txt")"

# A voice's parameters glide like the instrument's: its beat from 10 Hz to 4 Hz over 2 s.
if run glide --seconds 3 --set levelDb=-60 --voice v1 --set v1.baseFreq=400 --set v1.binauralFreq=10 --set v1.levelDb=-10 \
     --glide 2 v1.binauralFreq=4; then
  read -r l0 r0 < <(measure "$work/glide.wav" freq 0.05 0.2)
  read -r l1 r1 < <(measure "$work/glide.wav" freq 2.3 0.5)
  near "$(awk -v l="$l0" -v r="$r0" 'BEGIN { print r - l }')" 9.6 0.2 || fail "v1's beat at the start: $l0 and $r0 Hz"
  near "$(awk -v l="$l1" -v r="$r1" 'BEGIN { print r - l }')" 4 0.1 || fail "v1's beat after its glide: $l1 and $r1 Hz"
fi

# --- The noise bed -------------------------------------------------------------------------------
# Each colour at its RMS in each ear, with its slope per octave from 50 Hz to 16 kHz, no octave more
# than 1 dB off it, and the ears independent. The instrument at its lowest stays 40 dB under it.
for row in "white 0 -20" "pink -3 -20" "brown -6 -20"; do
  read -r colour expected level <<<"$row"
  run "$colour" --seconds 10 --noise "$colour" --set noise.levelDb="$level" --set levelDb=-60 || continue
  mapfile -t m < <(measure "$work/$colour.wav" rms 0 10 slope 0 10 50 16000 correlation 0 10)
  read -r rl rr <<<"${m[0]}"
  read -r sl dl sr dr <<<"${m[1]}"
  near "$rl" "$level" 0.3 && near "$rr" "$level" 0.3 || fail "$colour noise: RMS $rl and $rr dBFS, expected $level"
  near "$sl" "$expected" 0.3 && near "$sr" "$expected" 0.3 || fail "$colour noise: $sl and $sr dB per octave, expected $expected"
  between "$dl" 0 1 && between "$dr" 0 1 || fail "$colour noise: an octave strays $dl and $dr dB from the slope"
  between "${m[2]}" -0.03 0.03 || fail "$colour noise: the ears correlate by ${m[2]}"
done

# The same session, the same bytes; another seed, another noise.
run same1 --seconds 1 --noise pink && run same2 --seconds 1 --noise pink && run seeded --seconds 1 --noise pink --seed 7 && {
  cmp -s "$work/same1.wav" "$work/same2.wav" || fail "the same noise session twice gave different bytes"
  cmp -s "$work/same1.wav" "$work/seeded.wav" && fail "--seed 7 gave the same noise as the default seed"
}

# The bed's level glides as the automation moves it: -40 dB to -20 dB over the second second.
if run rising --seconds 3 --noise white --set levelDb=-60 --set noise.levelDb=-40 --at 1 noise.levelDb=-40 --glide 2 noise.levelDb=-20; then
  mapfile -t m < <(measure "$work/rising.wav" rms 0.2 0.6 rms 1.45 0.1 rms 2.2 0.6)
  i=0
  for expected in -40 -30 -20; do
    read -r l r <<<"${m[i]}"; i=$((i + 1))
    near "$l" "$expected" 0.6 && near "$r" "$expected" 0.6 || fail "rising noise: $l and $r dBFS, expected $expected"
  done
fi

# Resumed part way, every layer plays on as the whole session has it there: after the resume's fade,
# the last second of a render --from 2 is the whole render's (the noise and the looped music to the bit).
every=(--seconds 4 --noise pink --mix "$work/music.flac" --set mix.levelDb=-12 --voice pad --set pad.levelDb=-30 --set levelDb=-30)
if run whole "${every[@]}" && run resumed "${every[@]}" --from 2; then
  verdict=$(compare tail "$work/whole.wav" "$work/resumed.wav")
  [ "$verdict" = same ] || fail "resumed at 2 s, the layers play otherwise than the whole session: $verdict"
fi

# Resumed where the levels were automated, each voice starts at the level the session has there, not
# with a swell from the level it opened at: the instrument and a voice stepped up 18 dB at 1 s and
# resumed at 2 s play what the session that held those levels all along plays resumed there.
resume=(--seconds 3 --voice pad --set pad.baseFreq=300 --from 2)
if run stepped "${resume[@]}" --set levelDb=-40 --set pad.levelDb=-40 --at 1 levelDb=-22 --at 1 pad.levelDb=-22 \
  && run held "${resume[@]}" --set levelDb=-22 --set pad.levelDb=-22; then
  verdict=$(compare same "$work/held.wav" "$work/stepped.wav")
  [ "$verdict" = same ] || fail "resumed after a step in level, the voices play otherwise than at that level all along: $verdict"
fi

# The music's gain glides into a step across a block, as the noise bed's does: a 1 kHz cosine at its
# crest where its gain steps up 24 dB at 1 s moves no further between two samples than the tone at
# -6 dB does on its own (0.0328), where a step at the block's edge jumps by 0.12.
python3 - "$work/crest.wav" <<'PY' || fail "python could not write the cosine"
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<hh", v, v) for v in (round(16384 * math.cos(2 * math.pi * 1000 * i / 48000)) for i in range(3 * 48000))))
PY
if run music-step --seconds 2 --set levelDb=-60 --mix "$work/crest.wav" --set mix.levelDb=-30 --at 1 mix.levelDb=-6; then
  step=$(compare step "$work/music-step.wav")
  between "$step" 0 0.034 || fail "the music's gain stepped up by 24 dB jumps by $step between two samples"
fi

# --- Headroom ------------------------------------------------------------------------------------
# Two voices at -6 dB could reach +0.02 dBFS: refused, naming levels that fit; at -6.1 dB they fit.
refused_leaving_nothing 2 "two voices past full scale" \
  'could reach \+0\.02 dBFS.*levelDb=-6\.1, pad\.levelDb=-6\.1' \
  "$render" --seconds 1 --set levelDb=-6 --voice pad --set pad.levelDb=-6 "$work/over.wav"
if run fits --seconds 1 --set levelDb=-6.1 --voice pad --set pad.levelDb=-6.1 --set pad.baseFreq=200 --set pad.binauralFreq=20; then
  read -r pl pr < <(measure "$work/fits.wav" peak 0 1)
  between "$pl" 0.9 1.0 && between "$pr" 0.9 1.0 || fail "two voices just under full scale peak at $pl and $pr"
fi
# A noise bed counts at four times its RMS: -12 dB with the instrument at -60 dB is over, -12.1 fits.
refused_leaving_nothing 2 "a noise bed past full scale" 'noise\.levelDb=-12\.1' \
  "$render" --seconds 1 --noise brown --set noise.levelDb=-12 --set levelDb=-60 "$work/over.wav"
run noise-fits --seconds 1 --noise brown --set noise.levelDb=-12.1 --set levelDb=-60
# A level counts at its highest over the session: a glide up to -3 dB with a voice at -6 dB.
refused_leaving_nothing 2 "a glide past full scale" 'levelDb=-4\.7, pad\.levelDb=-7\.7' \
  "$render" --seconds 2 --set levelDb=-30 --glide 2 levelDb=-3 --voice pad --set pad.levelDb=-6 "$work/over.wav"

# Music counts at its own peak (-6 dBFS here) times 1.5, which the resampler's ringing can reach: at
# +6 dB it could pass full scale beside the instrument, refused; at 2.4 dB beside the instrument at
# -60 dB it fits, at 2.5 dB it does not.
refused_leaving_nothing 2 "music past full scale" 'could reach \+3\.88 dBFS.*levelDb=-27\.9, mix\.levelDb=2\.1' \
  "$render" --seconds 1 --mix "$work/music.flac" --set mix.levelDb=6 "$work/over.wav"
refused_leaving_nothing 2 "music just past full scale" 'could reach \+0\.03 dBFS.*mix\.levelDb=2\.4 ' \
  "$render" --seconds 1 --set levelDb=-60 --mix "$work/music.flac" --set mix.levelDb=2.5 "$work/over.wav"
run music-fits --seconds 1 --set levelDb=-60 --mix "$work/music.flac" --set mix.levelDb=-3.6
run music-just-fits --seconds 1 --set levelDb=-60 --mix "$work/music.flac" --set mix.levelDb=2.4

# The first command a listener types with music plays. Music whose gain the session leaves alone plays
# at 0 dB where that fits (the -6 dBFS file, with the instrument at its default -24 dB), and a
# full-scale file is lowered only as far as it must be to fit: through the resampler (44.1 kHz into
# 48 kHz, 1.5 times its peak) and at the file's own rate (its peak as it is), WAV or FLAC alike.
sox -n -r 44100 -c 2 -b 16 "$work/loud.wav" synth 2 sine 1000 sine 1500 gain -n 0 && sox "$work/loud.wav" "$work/loud.flac" \
  || fail "sox could not make the full-scale music"
for row in "music.flac 48000 0.53 0.57" "loud.flac 48000 0.62 0.70" "loud.wav 48000 0.62 0.70" "loud.flac 44100 0.93 1.0"; do
  read -r music rate low high <<<"$row"
  run "plain-${music%.*}-$rate" --seconds 2 --rate "$rate" --mix "$work/$music" || continue
  read -r pl pr < <(measure "$work/plain-${music%.*}-$rate.wav" peak 0 2)
  between "$pl" "$low" "$high" && between "$pr" "$low" "$high" \
    || fail "--mix $music at $rate Hz, its gain left alone: peaks at $pl and $pr, expected $low to $high"
done

# --- Music that fails --------------------------------------------------------------------------
# Damaged part way, the render stops at the damage with the music's own code and leaves no file; so
# does a file cut short, and one that is missing.
sox -n -r 44100 -c 2 -b 16 "$work/long.flac" synth 6 sine 440 sine 660 gain -6 || fail "sox could not make the long music"
python3 - "$work/long.flac" "$work/damaged.flac" "$work/cut.flac" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for i in range(len(data) * 2 // 5, len(data) * 3 // 5):
    data[i] = (i * 131) & 0xff
open(sys.argv[2], "wb").write(data)
open(sys.argv[3], "wb").write(data[:len(data) // 2])
PY
for music in damaged cut missing; do
  refused_leaving_nothing 16 "music $music" "music file .*$music.flac" \
    "$render" --seconds 10 --set levelDb=-30 --mix "$work/$music.flac" --set mix.levelDb=-12 "$work/x.wav"
done
# Text named as MP3 (libmpg123 has its own say on stderr about such data) and an empty file.
echo "not music, only words" >"$work/words.mp3"
: >"$work/empty.flac"
for music in words.mp3 empty.flac; do
  refused_leaving_nothing 16 "music $music" "music file .*$music: (not audio|holds no sound)" \
    "$render" --seconds 10 --set levelDb=-30 --mix "$work/$music" --set mix.levelDb=-12 "$work/x.wav"
done

# --- Mistakes -------------------------------------------------------------------------------------
refused_leaving_nothing 5 "a voice that is not there" 'no voice pad \(--voice pad\) for pad.levelDb' \
  "$render" --seconds 1 --set pad.levelDb=-6 "$work/x.wav"
refused_leaving_nothing 5 "a noise level without a bed" 'noise.levelDb needs a noise bed' \
  "$render" --seconds 1 --at 0.5 noise.levelDb=-6 "$work/x.wav"
refused_leaving_nothing 6 "a noise level out of its range" 'noise.levelDb must lie between -80 dB and 0 dB, not 3' \
  "$render" --seconds 1 --noise white --set noise.levelDb=3 "$work/x.wav"
refused_leaving_nothing 5 "a music gain without music" 'mix.levelDb needs music under the beats' \
  "$render" --seconds 1 --set mix.levelDb=-6 "$work/x.wav"
refused_leaving_nothing 6 "a music gain out of its range" 'mix.levelDb must lie between -80 dB and 6 dB, not 7' \
  "$render" --seconds 1 --mix "$work/music.flac" --set mix.levelDb=7 "$work/x.wav"
refused_leaving_nothing 5 "a voice's unknown parameter" 'has no parameter pad.volume' \
  "$render" --seconds 1 --voice pad --set pad.volume=3 "$work/x.wav"

finish "layers: voices, noise beds and headroom as planned"
