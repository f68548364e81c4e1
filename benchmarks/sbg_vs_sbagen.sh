#!/usr/bin/env bash
# .sbg sessions rendered by zelvora-render and by SBaGen 1.4.4, compared window by window: each ear's
# strongest tone (within 0.3 Hz) and its level (2 dB), the noise per octave (2.5 dB; 5 dB over a
# randomly looped soundtrack) and where it sits (the ears' correlation, within 0.2), the length.
# Small files written here, one rule or two each, then the project's examples that 1.4.4 reads. A
# comparison, not a test: it prints each file's worst window per measure and never fails on them.
#   benchmarks/sbg_vs_sbagen.sh SBAGEN [EXAMPLES]   (SBAGEN: the sbagen program; EXAMPLES: a folder
#                                                   of .sbg files, default examples/; after a release
#                                                   build)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
sbagen=$(realpath "${1:?usage: $0 SBAGEN [EXAMPLES]}")
examples=$(realpath "${2:-examples}")
render=$(realpath build/release/tools/zelvora-render)
compare=$(realpath build/release/benchmarks/zelvora_tone_compare)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# compare NAME STEP [OCTAVE-BOUND] [SBAGEN-OPTION...]: both render NAME.sbg at 44.1 kHz, SBaGen to
# 16-bit WAV as it always writes, ours to float so that only the sound differs.
compare() {
  local name=$1 step=$2 bound=${3:-2.5}
  shift 3 || shift $#
  "$sbagen" -Q -W "$@" -o "sb-$name.wav" "$name.sbg" >/dev/null 2>&1 </dev/null || echo "$name: SBaGen failed"
  "$render" --quiet --force --session "$name.sbg" --rate 44100 --bits 32 "ours-$name.wav" || echo "$name: zelvora-render failed"
  echo "== $name.sbg ($(grep -m1 '^##' "$name.sbg" | sed 's/^## *//'))"
  "$compare" windows "sb-$name.wav" "ours-$name.wav" "$step" "$bound" | tee "$name.result"
  rm -f "sb-$name.wav" "ours-$name.wav"
}

cat >drone.sbg <<'SBG'
## A drone that never ends, cut at a minute
-S
-L 0:01:00
ts: pink/40 300+10/10
0:00 ts
SBG

cat >fades.sbg <<'SBG'
## The default fades (--), a change of voice type in a slot, and == between unlike voices
-SE
off: -
a: 200+10/30 pink/20
b: 250+6/30 pink/30
c: pink/25 300-4/20
d: 180+3/40 spin:500+0.5/30
0:00:00 off
0:00:40 a
0:02:00 b
0:03:20 == c
0:04:40 == d
0:06:00 off
SBG

cat >slides.sbg <<'SBG'
## Slides: == between like voices, -> over a whole interval, and -> before a name as a fade word
-SE
off: -
a: 200+10/40 pink/20
b: 400-6/30 pink/10
c: 150+4/30 pink/30
0:00:00 off ->
0:00:05 a
0:01:00 == b
0:02:00 == c ->
0:03:00 a ->
0:03:30 b
0:04:00 -> off
0:04:30 off
SBG

cat >short-f.sbg <<'SBG'
## A short -F, with a neighbour shorter than half of it
-SE
-F 4000
off: -
a: 300+10/30
b: 320+5/30 pink/20
c: bell+500/30 200+8/20
0:00:00 a
0:00:10 b
0:00:11 a
0:00:20 == b
0:00:30 c
0:00:45 off
SBG

cat >noise.sbg <<'SBG'
## Pink noise, spin, and the two together under a tone
-SE
n1: pink/60
n2: spin:800+0.3/60
n3: pink/30 spin:1500-1/40 250+4/10
off: -
0:00 n1
0:01:00 n2
0:02:00 == n3
0:03:30 off
SBG

cat >bells.sbg <<'SBG'
## Bells struck at each change, over a steady pair, one struck negative
-SE
b1: bell+400/50 200+10/10
b2: bell+800/30 200+10/10
b3: bell-600/80
off: -
0:00 b1
0:00:20 b2
0:00:40 b1
0:01:00 b3
0:01:20 off
SBG

cat >drop.sbg <<'SBG'
## A drop in one-minute slides, shortened with its own t syntax, held, over pink
-p drop t4,2,1 10ds+/10 pink/10
SBG

cat >drop-steps.sbg <<'SBG'
## A stepped drop in one-minute steps, back up at the end (^)
-p drop t5,2,1 05ck+^/10
SBG

cat >slide.sbg <<'SBG'
## -p slide over three minutes
-p slide t3 200+10/10 pink/5
SBG

cat >clock.sbg <<'SBG'
## Clock times across midnight, started at the first line with -S
-S
-L 0:05:00
off: -
a: 200+8/20 pink/10
b: 180+4/20 pink/15
23:58:00 a
23:59:30 == b
00:01:00 a ->
00:02:30 b
00:03:30 off
SBG

sox -R -n -r 44100 -c 2 -b 16 track.wav synth 100 brownnoise brownnoise vol 0.5
cat >soundtrack.sbg <<'SBG'
## A soundtrack made with sox: mix/ in some tone-sets mutes it in the others
-SE
-m track.wav
a: 200+10/20 mix/80
b: 220+6/20
c: mix/50 180+4/20
0:00 a
0:00:30 b
0:01:00 c
0:01:20 c
SBG

cat >soundtrack-all.sbg <<'SBG'
## A soundtrack no tone-set names: heard at full level throughout
-SE
-m track.wav
a: 200+10/20
b: 300+4/20
0:00 a
0:00:40 b
0:01:20 b
SBG

for name in drone fades slides short-f noise bells drop drop-steps slide clock soundtrack soundtrack-all; do
  compare "$name" 1
done

# The examples that 1.4.4 reads (not the forks' syntax), beside what they need (a soundtrack). A file
# that never ends is started at its first line with -S, as our render starts it; a night by the
# clock is also compared in pieces by the hour, written as -T and -L lines ahead of it.
cp "$examples"/* .
for file in "$examples"/*.sbg; do
  name=$(basename "$file" .sbg)
  if ! "$sbagen" -D "$name.sbg" >/dev/null 2>&1 </dev/null; then
    echo "== $name.sbg: not read by SBaGen 1.4.4 (left out)"
    continue
  fi
  bound=2.5
  grep -q '^-m' "$name.sbg" && bound=5
  compare "$name" 2 "$bound" -S
  if grep -qE '^[0-9]+:[0-9]+' "$name.sbg" && ! grep -q -- '^-[A-Za-z]*E' "$name.sbg"; then
    for piece in "00:50 0:20:00" "05:50 1:20:00"; do
      read -r at length <<<"$piece"
      { echo "-T $at"; echo "-L $length"; cat "$name.sbg"; } >"$name-from-${at/:/}.sbg"
      compare "$name-from-${at/:/}" 2 "$bound"
    done
  fi
done

echo "== summary (worst window of each measure)"
printf '%-24s %10s %10s %9s %9s %9s %8s %s\n' file "tone L Hz" "tone R Hz" "level L" "level R" octave corr length
for result in *.result; do
  awk -v file="$(basename "$result" .result)" '
    /^tone L/ { tl = $4; if ($0 ~ /OUTSIDE/) tl = tl "!" }
    /^tone R/ { tr = $4; if ($0 ~ /OUTSIDE/) tr = tr "!" }
    /^level L/ { ll = $4; if ($0 ~ /OUTSIDE/) ll = ll "!" }
    /^level R/ { lr = $4; if ($0 ~ /OUTSIDE/) lr = lr "!" }
    /^noise per octave/ { oc = $5; if ($0 ~ /OUTSIDE/) oc = oc "!" }
    /^ears/ { co = $7; if ($0 ~ /OUTSIDE/) co = co "!" }
    /^length/ { le = $NF }
    END { printf "%-24s %10s %10s %9s %9s %9s %8s %s\n", file, tl, tr, ll, lr, oc, co, le }' "$result"
done
echo "(! marks a figure outside its bound; machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); date: $(date -u +%Y-%m-%d))"
