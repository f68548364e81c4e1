#!/usr/bin/env bash
# A one-hour session with every kind of layer (two voices, pink noise, a looped 44.1 kHz stereo FLAC
# under them) rendered to 16-bit FLAC, against sox making the same mix (sox -m of the synthesised
# tones, the noise and the looped file), paired: each run times one of each, back to back. Also the
# peak resident memory of each. A benchmark, not a test: it prints figures and never fails on them.
#   benchmarks/layers_vs_sox.sh [RUNS] [SECONDS]     (after scripts/install.sh or scripts/test.sh)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
runs=${1:-3}
length=${2:-3600}
render=build/release/tools/zelvora-render
[ -x "$render" ] || { echo "build first: cmake --build --preset release" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The music: 3 minutes of stereo at 44.1 kHz, made here so that nothing is downloaded.
sox -n -r 44100 -c 2 -b 16 "$work/music.flac" synth 180 sine 330 sine 440 gain -12
loops=$(((length + 179) / 180))

# "SECONDS MAXRSS_KIB" of a command, which must succeed.
timed() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  cat "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The layers at levels whose peaks sum under full scale: two voices at -18 dB, the noise at -30 dB
# RMS, the music at -9 dB.
ours=("$render" --quiet --force --seconds "$length" --rate 48000 --bits 16
  --set baseFreq=200 --set binauralFreq=6 --set levelDb=-18
  --voice upper --set upper.baseFreq=300 --set upper.binauralFreq=10 --set upper.levelDb=-18
  --noise pink --set noise.levelDb=-30 --mix "$work/music.flac" --set mix.levelDb=-9 "$work/ours.flac")
# The same mix: four sines (two per ear), pink noise, the music looped and resampled to 48 kHz.
theirs=(sox -m
  -v 0.125893 "|sox -n -r 48000 -c 2 -p synth $length sine 200 sine 206"
  -v 0.125893 "|sox -n -r 48000 -c 2 -p synth $length sine 300 sine 310"
  -v 0.031623 "|sox -n -r 48000 -c 2 -p synth $length pinknoise"
  -v 0.354813 "|sox $work/music.flac -p rate -v 48k repeat $((loops - 1)) trim 0 $length"
  -b 16 "$work/sox.flac")

: >"$work/pairs"
for _ in $(seq "$runs"); do
  read -r ours_s ours_kib < <(timed "${ours[@]}")
  read -r sox_s sox_kib < <(timed "${theirs[@]}")
  echo "$ours_s $sox_s $ours_kib $sox_kib" >>"$work/pairs"
  rm -f "$work/ours.flac" "$work/sox.flac"
done
col() { awk -v c="$1" '{ print $c }' "$work/pairs" | median; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "date:    $(date -u +%Y-%m-%d)"
echo "session: ${length} s, two voices, pink noise, a looped 44.1 kHz stereo FLAC; 16-bit FLAC at 48 kHz"
echo "zelvora-render: $(col 1) s, peak memory $(($(col 3) / 1024)) MiB (median of $runs)"
echo "sox -m:         $(col 2) s, peak memory $(($(col 4) / 1024)) MiB (median of $runs)"
echo "sox time / render time: $(awk '{ print $2 / $1 }' "$work/pairs" | median | xargs printf "%.2f") (median of the paired runs; goal at least 3)"
