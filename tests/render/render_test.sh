#!/usr/bin/env bash
# Tests of zelvora-render: what it measures in its own output, and every kind of bad input with its
# exit code and no output file left behind.
#   render_test.sh PATH/TO/zelvora-render PATH/TO/ZelvoraFree.vst3
set -uo pipefail
render=$1
bundle=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# near VALUE EXPECTED TOLERANCE
near() { awk -v v="$1" -v e="$2" -v t="$3" 'BEGIN { d = v - e; if (d < 0) d = -d; exit !(d <= t) }'; }

# field LABEL WORD: the WORD-th word after "LABEL:" in the last render's summary
field() { sed -n "s/^$1: *//p" "$work/out.txt" | awk -v n="$2" '{ print $n }'; }

expect_render() {  # expect_render NAME LEFT_HZ RIGHT_HZ PEAK_DB -- ARGS...
  local name=$1 left=$2 right=$3 peak=$4; shift 5
  if ! "$render" --quiet --force "$@" "$work/$name.wav" >/dev/null 2>"$work/err.txt" \
     || ! "$render" --force "$@" "$work/$name.wav" >"$work/out.txt" 2>>"$work/err.txt"; then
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

# A saved state brings a session back.
"$render" --quiet --seconds 1 --set baseFreq=432 --set binauralFreq=4 --set levelDb=-30 \
  --save-state "$work/session.state" "$work/first.wav" || fail "--save-state failed"
expect_render recalled 432 436 -30 -- --seconds 1 --load-state "$work/session.state"

# --- Bad input: exit code, one line on stderr, no file left -------------------------------------
echo "not a render" > "$work/exists.wav"
mkdir -p "$work/not-a-plugin.vst3"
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
bad() {  # bad CODE DESCRIPTION ARGS...
  local code=$1 what=$2; shift 2
  local before
  before=$(ls -A "$work" | grep -v '^err.txt$')
  "$render" "$@" >/dev/null 2>"$work/err.txt"
  local got=$?
  [ "$got" = "$code" ] || fail "$what: exit $got, expected $code ($(cat "$work/err.txt"))"
  [ "$(wc -l <"$work/err.txt")" = 1 ] || fail "$what: expected one line of error, got: $(cat "$work/err.txt")"
  [ "$(ls -A "$work" | grep -v '^err.txt$')" = "$before" ] || fail "$what: left a file behind: $(ls -A "$work")"
}
bad 2 "an unknown option"            --colour red "$work/bad.wav"
bad 2 "no output"                    --seconds 1
bad 2 "a bad --bits"                 --bits 20 "$work/bad.wav"
bad 3 "a missing bundle"             --plugin "$work/none.vst3" "$work/bad.wav"
bad 3 "a folder that is no bundle"   --plugin "$work/not-a-plugin.vst3" "$work/bad.wav"
bad 4 "an effect, not an instrument" --plugin "$work/effect/$(basename "$bundle")" "$work/bad.wav"
bad 5 "an unknown parameter"         --seconds 1 --set volume=3 "$work/bad.wav"
bad 6 "a tone above its range"       --seconds 1 --set baseFreq=900 "$work/bad.wav"
bad 6 "a level that is no number"    --seconds 1 --set levelDb=loud "$work/bad.wav"
bad 7 "an unknown preset"            --seconds 1 --preset "Sleep (Delta 2 Hz)" "$work/bad.wav"
bad 8 "a zero duration"              --seconds 0 "$work/bad.wav"
bad 8 "a negative duration"          --seconds -5 "$work/bad.wav"
bad 8 "an absurd duration"           --seconds 100:00:00 "$work/bad.wav"
bad 8 "a zero sample rate"           --rate 0 "$work/bad.wav"
bad 8 "an absurd sample rate"        --rate 10000000 "$work/bad.wav"
bad 8 "a zero block size"            --block 0 "$work/bad.wav"
bad 9 "an unwritable folder"         --seconds 1 /proc/zelvora-render-test.wav
bad 9 "a missing folder"             --seconds 1 "$work/missing/bad.wav"
bad 10 "an existing output"          --seconds 1 "$work/exists.wav"
bad 11 "a missing state file"        --seconds 1 --load-state "$work/none.state" "$work/bad.wav"
[ "$(cat "$work/exists.wav")" = "not a render" ] || fail "an existing output was changed"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all render checks passed"
