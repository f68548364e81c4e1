#!/usr/bin/env bash
# zelvora-render --plot: every example session drawn as PNG and SVG without a render; a render drawn
# with what was measured in its file, read back from the SVG's markers; another plug-in's session;
# and the picture's mistakes, each with its exit code and nothing left behind.
#   plot_test.sh ZELVORA-RENDER EXAMPLES_DIR NANTONE.vst3
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
render=$1
examples=$2
nantone=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# png_size FILE: "WIDTH HEIGHT" from the PNG's header, or nothing for a file that is no PNG.
png_size() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(24)
if data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR":
    print(*struct.unpack(">II", data[16:24]))
PY
}

# svg FILE QUESTION: what an SVG holds: "title", "dots" (the markers of measured points, the
# legend's left out), or whether it parses at all ("ok").
svg() {
  python3 - "$@" <<'PY'
import sys, xml.etree.ElementTree as ET
ns = "{http://www.w3.org/2000/svg}"
root = ET.parse(sys.argv[1]).getroot()
what = sys.argv[2]
if what == "ok":
    print("ok")
elif what == "strokes":
    # The colours lines are drawn in, as 0xRRGGBB, each once.
    def stroke(path):
        value = next((d.strip()[11:-1] for d in path.get("style", "").split(";") if d.strip().startswith("stroke:rgb(")), "")
        return "".join("%02x" % round(float(p.rstrip("%")) * 2.55) for p in value.split(",")) if value else ""
    print(" ".join(sorted({stroke(p) for p in root.iter(ns + "path")} - {""})))
elif what == "title":
    print(root.find(ns + "title").text)
elif what == "dots":
    # A marker is a disc in its colour inside a white one: a filled path drawn with curves, not white,
    # that starts on its right edge at the height of its centre. The legend's sits below the panels.
    def fill(path):
        return next((d.strip()[5:] for d in path.get("style", "").split(";") if d.strip().startswith("fill:")), "")
    print(sum(1 for p in root.iter(ns + "path")
              if " C " in p.get("d", "") and fill(p) not in ("", "none", "rgb(100%,100%,100%)")
              and float(p.get("d").split()[2]) < 620))
PY
}

# beat_progress FILE.svg SECONDS... : how far the beat line has come from its first point towards its
# last at each moment (0 to 1), read from the line's own points; the picture's axis cancels out.
beat_progress() {
  python3 - "$@" <<'PY'
import re, sys, xml.etree.ElementTree as ET
ns = "{http://www.w3.org/2000/svg}"
left, right = 78.0, 938.0  # PlotLayout's time axis
beat = (0x1d, 0x4f, 0x9c)
def stroke(path):
    m = re.search(r"stroke:rgb\(([\d.]+)%,([\d.]+)%,([\d.]+)%\)", path.get("style", ""))
    return tuple(round(float(v) * 2.55) for v in m.groups()) if m else None
root = ET.parse(sys.argv[1]).getroot()
lines = [p for p in root.iter(ns + "path") if stroke(p) == beat]
numbers = [float(v) for v in re.findall(r"-?[\d.]+", max(lines, key=lambda p: len(p.get("d"))).get("d"))]
points = list(zip(numbers[0::2], numbers[1::2]))
first, last = points[0][1], points[-1][1]
seconds = float(sys.argv[2])
for t in sys.argv[3:]:
    x = left + float(t) / seconds * (right - left)
    y = min(points, key=lambda p: abs(p[0] - x))[1]
    print(f"{(y - first) / (last - first):.4f}")
PY
}

# --- Each example, drawn without a render ------------------------------------------------------
count=0
for session in "$examples"/*.session "$examples"/*.sbg; do
  name=$(basename "$session"); name=${name%.*}
  mapfile -t extra < <(example_arguments "$session")
  for ext in png svg; do
    if ! "$render" --session "$session" "${extra[@]}" --plot "$work/$name.$ext" >"$work/out.txt" 2>&1; then
      fail "$name.$ext: $(cat "$work/out.txt")"; continue
    fi
    [ -s "$work/out.txt" ] && fail "$name.$ext: drawing alone printed $(cat "$work/out.txt")"
    count=$((count + 1))
  done
  [ "$(png_size "$work/$name.png")" = "960 680" ] || fail "$name.png: not a 960 x 680 PNG: $(png_size "$work/$name.png")"
  [ "$(svg "$work/$name.svg" ok 2>&1)" = ok ] || fail "$name.svg does not parse: $(svg "$work/$name.svg" ok 2>&1)"
  # The title is the session file's first comment; an SBaGen session's first description (##).
  case $session in
    *.sbg) first=$(sed -n 's/^## *//p' "$session" | head -1) ;;
    *) first=$(sed -n 's/^# *//p' "$session" | head -1) ;;
  esac
  [ "$(svg "$work/$name.svg" title)" = "$first" ] || fail "$name.svg: title '$(svg "$work/$name.svg" title)', expected '$first'"
  [ "$(svg "$work/$name.svg" dots)" = 0 ] || fail "$name.svg: measured points drawn without a render"
done
[ "$count" -ge 6 ] || fail "only $count pictures of the examples drawn"
# Drawing alone writes nothing else.
[ "$(ls "$work" | grep -cv -e '\.png$' -e '\.svg$' -e '^out.txt$' -e '^example-music.flac$')" = 0 ] || fail "drawing alone left other files: $(ls "$work")"

# --- After a render: the measured points over the plan ----------------------------------------
# Points at 1, 2 and 3 s make four stretches, each measured at its start and its end: eight windows,
# each marked in the three panels. --quiet prints nothing, and still measures for the picture.
plan=(--seconds 4 --preset 1 --at 1 levelDb=-6 --at 2 baseFreq=300 --glide 3 binauralFreq=8)
if "$render" --quiet "${plan[@]}" --plot "$work/measured.svg" "$work/measured.wav" >"$work/out.txt" 2>&1; then
  [ -s "$work/out.txt" ] && fail "--quiet with --plot printed $(cat "$work/out.txt")"
  [ -s "$work/measured.wav" ] || fail "the render with --plot wrote no sound file"
  [ "$(svg "$work/measured.svg" dots)" = 24 ] || fail "measured points: $(svg "$work/measured.svg" dots) markers, expected 24"
  # Without a session file, the picture is named after itself.
  [ "$(svg "$work/measured.svg" title)" = measured.svg ] || fail "title without a session: $(svg "$work/measured.svg" title)"
else
  fail "render with --plot: $(cat "$work/out.txt")"
fi
# A stream is measured as it goes out, and so drawn too.
if "$render" --quiet "${plan[@]}" --plot "$work/streamed.svg" - >/dev/null 2>"$work/out.txt"; then
  [ "$(svg "$work/streamed.svg" dots)" = 24 ] || fail "a stream's measured points: $(svg "$work/streamed.svg" dots) markers"
else
  fail "a stream with --plot: $(cat "$work/out.txt")"
fi
# A plug-in without the parameters still gets its axes and title.
"$render" --plugin "$nantone" --seconds 1 --plot "$work/nantone.png" >"$work/out.txt" 2>&1 \
  && [ "$(png_size "$work/nantone.png")" = "960 680" ] || fail "another plug-in's plan: $(cat "$work/out.txt")"
# The layers: each voice's lines and the noise bed's level in their own colours, after a render too.
if "$render" --quiet --seconds 4 --voice pad --set pad.binauralFreq=4 --voice high --glide 3 high.binauralFreq=30 \
     --noise brown --plot "$work/layers.svg" "$work/layers.wav" >"$work/out.txt" 2>&1; then
  strokes=$(svg "$work/layers.svg" strokes)
  for colour in c2307a 0f8b8d 8a8f99 1d4f9c; do  # pad, high, the noise bed, the instrument
    grep -qw "$colour" <<<"$strokes" || fail "layers: no line in #$colour among $strokes"
  done
  # The file's zero crossings are the mix's, no voice's: nothing measured is marked.
  [ "$(svg "$work/layers.svg" dots)" = 0 ] || fail "layers: $(svg "$work/layers.svg" dots) measured markers over a mix"
else
  fail "a render of layers with --plot: $(cat "$work/out.txt")"
fi

# An existing picture is replaced, as a saved state is.
"$render" --session "$examples/sleep.session" --plot "$work/descent.png" >"$work/out.txt" 2>&1 \
  && ! cmp -s "$work/descent.png" "$work/sleep.png" && fail "an existing picture was not replaced: $(cat "$work/out.txt")"

# --- The shape of a glide, as the line draws it -----------------------------------------------------
# From 4 to 16 Hz: an exponential glide is a third of the way at its middle (8 Hz), where a straight one
# is half way; an S-shaped one (1 - cos 45 deg) / 2 of the way at its quarter, where a straight one is a
# quarter of the way.
for shape in exp s-curve straight; do
  "$render" --seconds 4 --set binauralFreq=4 --glide "$shape@4" binauralFreq=16 --plot "$work/$shape.svg" >"$work/out.txt" 2>&1 \
    || fail "drawing a glide of shape $shape: $(cat "$work/out.txt")"
done
read -r quarter middle < <(beat_progress "$work/exp.svg" 4 1 2 | paste -sd ' ')
near "$middle" 0.3333 0.02 && near "$quarter" 0.1381 0.02 || fail "the exponential glide drawn at $quarter and $middle of the way"
read -r quarter middle < <(beat_progress "$work/s-curve.svg" 4 1 2 | paste -sd ' ')
near "$middle" 0.5 0.02 && near "$quarter" 0.1464 0.02 || fail "the S-shaped glide drawn at $quarter and $middle of the way"
read -r quarter middle < <(beat_progress "$work/straight.svg" 4 1 2 | paste -sd ' ')
near "$middle" 0.5 0.02 && near "$quarter" 0.25 0.02 || fail "the straight glide drawn at $quarter and $middle of the way"

# --- Mistakes: exit code, one line that says why, no file left ----------------------------------
bad() { refused_leaving_nothing "$1" "$2" "$3" "$render" "${@:4}"; }  # bad CODE DESCRIPTION MESSAGE-PATTERN ARGS...
mkdir "$work/folder.png"
bad 2 "a picture of another kind"   "\.png or an \.svg"  --seconds 1 --plot "$work/plan.jpg"
echo "plot ../victim.png" >"$work/picture.session"
bad 2 "a picture in a session file" "picture\.session:1: plot cannot be used in a session file" --session "$work/picture.session" --plot "$work/ok.png"
echo "not a picture" >"$work/existing.png"
bad 10 "an existing picture"        "existing\.png exists \(use --force" --seconds 1 --plot "$work/existing.png"
[ "$(cat "$work/existing.png")" = "not a picture" ] || fail "an existing picture was replaced without --force"
"$render" --seconds 1 --force --plot "$work/existing.png" >/dev/null 2>"$work/err.txt" && [ "$(head -c 4 "$work/existing.png" | tail -c 3)" = PNG ] \
  || fail "--force did not replace the picture: $(cat "$work/err.txt")"
bad 9 "a picture in a missing folder" "no folder"         --seconds 1 --plot "$work/missing/plan.png"
bad 9 "a folder as the picture"     "is a folder"        --seconds 1 --plot "$work/folder.png"
bad 9 "a picture that cannot be written" "cannot write the picture" --seconds 1 --plot /proc/zelvora-plot-test.png
# A picture that cannot be drawn fails before the render, which leaves no sound file.
bad 9 "a render with a missing picture folder" "no folder" --seconds 1 --plot "$work/missing/plan.png" "$work/bad.wav"

finish "all plot checks passed: $count pictures of the examples, measured points after a render and a stream"
