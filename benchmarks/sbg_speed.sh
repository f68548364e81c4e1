#!/usr/bin/env bash
# How long zelvora-render takes to render each .sbg example that SBaGen 1.4.4 reads, against SBaGen
# writing the same 16-bit 44.1 kHz WAV, paired: each run times one of each, back to back, so both
# see the same machine. A file that never ends is started at its first line (-S for SBaGen, as our
# render starts it) and both write their one-hour default. Then the peak memory of both for a
# short and a long render of one session, which should not grow with the length. A benchmark, not
# a test: it prints figures and never fails on them.
#   benchmarks/sbg_speed.sh SBAGEN [EXAMPLES] [RUNS]   (after a release build; EXAMPLES: a folder of
#                                                      .sbg files, default examples/; RUNS: 5)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
sbagen=$(realpath "${1:?usage: $0 SBAGEN [EXAMPLES] [RUNS]}")
examples=$(realpath "${2:-examples}")
runs=${3:-5}
render=$(realpath build/release/tools/zelvora-render)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples"/* "$work"
cd "$work"

seconds() {  # seconds COMMAND...: its wall-clock time
  local start end
  start=$(date +%s.%N); "$@" >/dev/null 2>&1 </dev/null; end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak() {  # peak COMMAND...: its peak resident memory in MiB
  /usr/bin/time -f %M -o rss "$@" >/dev/null 2>&1 </dev/null
  awk '{ printf "%.1f", $1 / 1024 }' rss
}
frames() { soxi -s "$1" 2>/dev/null || echo 0; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "date:    $(date -u +%Y-%m-%d)"
echo "ours:    $render --quiet --force --session FILE.sbg --rate 44100 --bits 16 ours.wav"
echo "SBaGen:  $sbagen -Q -W -S -o sb.wav FILE.sbg"
printf '%-18s %10s %10s %10s %12s  %s\n' session audio "ours s" "SBaGen s" "SBaGen/ours" "(medians of $runs paired runs)"
for file in ./*.sbg; do
  name=$(basename "$file" .sbg)
  "$sbagen" -D "$name.sbg" >/dev/null 2>&1 </dev/null || { printf '%-18s not read by SBaGen 1.4.4\n' "$name"; continue; }
  : >pairs
  for _ in $(seq "$runs"); do
    rm -f ours.wav sb.wav  # neither pays for dropping the last run's file
    ours=$(seconds "$render" --quiet --force --session "$name.sbg" --rate 44100 --bits 16 ours.wav)
    sb=$(seconds "$sbagen" -Q -W -S -o sb.wav "$name.sbg")
    echo "$ours $sb" >>pairs
  done
  audio=$(awk -v f="$(frames ours.wav)" 'BEGIN { printf "%.0f s", f / 44100 }')
  [ "$(frames ours.wav)" = "$(frames sb.wav)" ] || audio="$audio (SBaGen $(frames sb.wav) frames, ours $(frames ours.wav))"
  rm -f ours.wav sb.wav
  printf '%-18s %10s %10s %10s %12s\n' "$name" "$audio" "$(awk '{ print $1 }' pairs | median)" "$(awk '{ print $2 }' pairs | median)" \
    "$(awk '{ print $2 / $1 }' pairs | median | xargs printf '%.2f')"
done

# Peak memory: the night by the clock for ten minutes and for eight and a half hours (-L ahead of the
# file, which both read), and the drop over rain for one minute and for its whole hour.
echo "peak memory (MiB, /usr/bin/time -f %M):"
for length in 0:10:00 8:30:00; do
  { echo "-L $length"; cat night-clock.sbg; } >night-$length.sbg
  ours=$(peak "$render" --quiet --force --session "night-$length.sbg" --rate 44100 --bits 16 ours.wav)
  sb=$(peak "$sbagen" -Q -W -S -o sb.wav "night-$length.sbg")
  rm -f ours.wav sb.wav
  echo "  night-clock, $length: ours $ours, SBaGen $sb"
done
for length in 0:01:00 ""; do
  ours=$(peak "$render" --quiet --force --session drop-rain.sbg ${length:+--seconds $length} --rate 44100 --bits 16 ours.wav)
  rm -f ours.wav
  echo "  drop-rain, ${length:-whole (1:00:15)}: ours $ours"
done
sb=$(peak "$sbagen" -Q -W -o sb.wav drop-rain.sbg); rm -f sb.wav
echo "  drop-rain, whole (1:00:15): SBaGen $sb"
