#!/usr/bin/env bash
# The tone layer beside SBaGen 1.4.4 while developing: for each kind of voice, SBaGen renders a small
# session and the layer an equivalent hand-built timeline, and the two are measured side by side
# (tones per ear and their levels, noise per octave and sample by sample, the spin's interaural lag,
# the bell's ring). A comparison, not a test: it prints figures and never fails on them.
#   benchmarks/tones_vs_sbagen.sh SBAGEN      (SBAGEN: the sbagen program; after a release build)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
sbagen=$(realpath "${1:?usage: $0 SBAGEN}")
compare=$(realpath build/release/benchmarks/zelvora_tone_compare)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

sb() { "$sbagen" -Q "$@" >/dev/null 2>&1; }  # SBaGen writes raw 16-bit stereo at 44.1 kHz
steady() {  # steady NAME SECONDS "v ..." ...: one segment holding its voices
  local name=$1 seconds=$2; shift 2
  { echo "seg 0 $seconds"; printf '%s\n' "$@"; } >"$name.tl"
  "$compare" render "$name.tl" "$seconds" "$name.f32" >/dev/null
}

echo "== binaural tones (-i C+B/A), each ear's tone and level, 1 s to 9 s"
for case in "200 10 0.5" "1000 30 0.4" "300 -8 0.3" "4000 100 0.8" "150 0 0.6" "60 2 0.2"; do
  read -r c b a <<<"$case"
  voice=$(awk -v c="$c" -v b="$b" -v a="$a" 'BEGIN { printf "%g%s%g/%g", c, (b < 0 ? "-" : "+"), (b < 0 ? -b : b), a * 100 }')
  sb -L 0:00:10 -o tone.raw -i "$voice"
  steady tone 10 "v 0 tone $c $b $a tone $c $b $a"
  echo "$voice: $("$compare" tones tone.raw tone.f32 1 9 | tail -1)"
done

echo "== pink/100 (-i), sample by sample and per octave"
sb -L 0:00:20 -o pink.raw -i pink/100
steady pink 20 "v 0 pink 0 0 1 pink 0 0 1"
"$compare" samples pink.raw pink.f32
"$compare" octaves pink.raw s16 | head -1 | sed 's/^/SBaGen /'
"$compare" octaves pink.f32 f32 | head -1 | sed 's/^/ours   /'

echo "== spin:1000+0.3/100 (-i): the interaural lag, and each ear per octave"
sb -L 0:00:20 -o spin.raw -i spin:1000+0.3/100
steady spin 20 "v 0 spin 1000 0.3 1 spin 1000 0.3 1"
"$compare" lags spin.raw spin.f32 | tail -1
"$compare" octaves spin.raw s16 | sed 's/^/SBaGen /'
"$compare" octaves spin.f32 f32 | sed 's/^/ours   /'

echo "== bells at /50 and /100, struck where their tone-sets begin"
printf -- '-SE\nb: bell+400/50\nc: bell+400/100\noff: -\n0:00:00 off\n0:01:00 b\n0:02:00 c\n0:03:00 off\n' >bell.sbg
sb -o bell.raw bell.sbg
{ echo "seg 0 60"; echo "seg 60 120"; echo "v 0 bell 400 0 0.5 bell 400 0 0.5 strike"; echo "seg 120 180"; echo "v 0 bell 400 0 1 bell 400 0 1 strike"; } >bell.tl
"$compare" render bell.tl 180 bell.f32 >/dev/null
"$compare" rings bell.raw s16 | sed 's/^/SBaGen /'
"$compare" rings bell.f32 f32 | sed 's/^/ours   /'

echo "== a fade in and a slide (->): 200+10/40 pink/20 sliding to 400-6/30 pink/10 over a minute"
printf -- '-SE\noff: -\na: 200+10/40 pink/20\nb: 400-6/30 pink/10\n0:00:00 off ->\n0:00:05 a ->\n0:01:05 b\n0:01:15 off\n' >slide.sbg
sb -o slide.raw slide.sbg
cat >slide.tl <<'TIMELINE'
seg 0 5
v 0 tone 200 10 0 tone 200 10 0.4
v 1 pink 0 0 0 pink 0 0 0.2
seg 5 65
v 0 tone 200 10 0.4 tone 400 -6 0.3
v 1 pink 0 0 0.2 pink 0 0 0.1
seg 65 85
v 0 tone 400 -6 0.3 tone 400 -6 0
v 1 pink 0 0 0.1 pink 0 0 0
TIMELINE
"$compare" render slide.tl 75 slide.f32 >/dev/null
"$compare" tones slide.raw slide.f32 0 74 | awk 'NR % 10 == 1 || /largest/'

echo "== wave00 (0 5 1 0 0 0) at 441+2/50: each ear per octave"
printf -- '-SE -F 100\nwave00: 0 5 1 0 0 0\nt: wave00:441+2/50\noff: -\n0:00:00 t\n0:00:10 off\n' >wave.sbg
sb -o wave.raw wave.sbg
{ echo "wave 0 5 1 0 0 0"; echo "seg 0 10"; echo "v 0 wave 441 2 0.5 wave 441 2 0.5"; } >wave.tl
"$compare" render wave.tl 10 wave.f32 >/dev/null
"$compare" octaves wave.raw s16 | sed 's/^/SBaGen /'
"$compare" octaves wave.f32 f32 | sed 's/^/ours   /'
