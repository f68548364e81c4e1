#!/usr/bin/env bash
# The LV2 bundle as hosts read it: every Turtle file parses, passes the LV2 schema checks, and a host
# library (lilv) lists the plug-in with its ports and the same four parameters as the VST3 version:
# names, ranges, defaults and steps.
#   lv2_test.sh PATH/TO/ZelvoraFree.lv2 URI
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
bundle=$1
uri=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in sordi lv2_validate lv2info python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool missing (scripts/setup.sh --tests installs it)"; exit 1; }
done
ttl=("$bundle"/*.ttl)
[ -f "$bundle/manifest.ttl" ] || { echo "FAIL: no manifest.ttl in $bundle"; exit 1; }

base="file://$(realpath "$bundle")/"
for file in "${ttl[@]}"; do
  sordi -i turtle -o ntriples "$file" "$base" >>"$work/triples.nt" 2>"$work/sordi.txt" \
    || { cat "$work/sordi.txt"; fail "$(basename "$file") does not parse"; }
done

lv2_validate "${ttl[@]}" >"$work/validate.txt" 2>&1 || fail "lv2_validate exits with $?"
grep -q "^Found 0 errors" "$work/validate.txt" && ! grep -q "^\(error\|warning\):" "$work/validate.txt" \
  || { cat "$work/validate.txt"; fail "lv2_validate reports errors or warnings"; }

# Only this bundle and the LV2 vocabularies it uses, never a copy installed elsewhere.
mkdir -p "$work/path"
cp -R "$bundle" "$work/path/"
LV2_PATH="$work/path:/usr/lib/lv2" lv2info "$uri" >"$work/lv2info.txt" 2>&1 || { cat "$work/lv2info.txt"; fail "lv2info does not find $uri"; }
cat "$work/lv2info.txt"
grep -q "^	Name: *ZelvoraFree$" "$work/lv2info.txt" || fail "lv2info shows no name ZelvoraFree"
grep -q "Bundle: *file://$work/path/" "$work/lv2info.txt" || fail "lilv took a copy of the plug-in other than this bundle"
grep -q "^	Class: *Instrument Plugin$" "$work/lv2info.txt" || fail "not listed as an instrument"
grep -q "Extension Data: *http://lv2plug.in/ns/ext/state#interface" "$work/lv2info.txt" || fail "no state interface: hosts could not save it"

# Ports and parameters, read from the plug-in's own description as any LV2 host reads them.
python3 - "$work/triples.nt" "$uri" <<'PY' || fail "ports or parameters"
import re, sys
rdfs, lv2, rdf = "http://www.w3.org/2000/01/rdf-schema#", "http://lv2plug.in/ns/lv2core#", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
atom, time, midi = "http://lv2plug.in/ns/ext/atom#", "http://lv2plug.in/ns/ext/time#", "http://lv2plug.in/ns/ext/midi#"
triples = []
for line in open(sys.argv[1]):
    m = re.match(r'(\S+) <([^>]+)> (.+) \.$', line.strip())
    if m:
        obj = m.group(3)
        lit = re.match(r'"(.*)"', obj)
        triples.append((m.group(1), m.group(2), lit.group(1) if lit else obj.strip("<>")))
def values(s, p): return [o for (a, b, o) in triples if a == s and b == p]
bad = []

# One stereo output and no audio input; MIDI and the host's transport position come in through the
# atom input, which is what gates the sound on the transport.
ports = values("<%s>" % sys.argv[2], lv2 + "port")
def kinds(port): return set(values(port, rdf + "type"))
audio = [p for p in ports if lv2 + "AudioPort" in kinds(p)]
if len(audio) != 2 or any(lv2 + "OutputPort" not in kinds(p) for p in audio):
    bad.append("audio ports: %s" % [sorted(kinds(p)) for p in audio])
events = [p for p in ports if {atom + "AtomPort", lv2 + "InputPort"} <= kinds(p)]
supports = set(o for p in events for o in values(p, atom + "supports"))
if not {time + "Position", midi + "MidiEvent"} <= supports:
    bad.append("the atom input supports %s, not the transport position and MIDI" % sorted(supports))

params = {values(s, rdfs + "label")[0]: s for (s, p, o) in triples if p == rdf + "type" and o == lv2 + "Parameter"}
# label: (minimum, maximum, default, scale point labels, or None for a continuous range)
expected = {
    "Preset": (0, 2, 0, ["Focus (Beta 20 Hz)", "Relaxation (Alpha 10 Hz)", "Meditation (Theta 6 Hz)"]),
    "Tone (Hz)": (100, 500, 200, None),
    "Binaural (Hz)": (0.5, 40, 20, None),
    "Level (dB)": (-60, 0, -24, None),
}
if sorted(params) != sorted(expected):
    bad.append("parameters %s, expected %s" % (sorted(params), sorted(expected)))
for label, (lo, hi, default, points) in expected.items():
    s = params.get(label)
    if s is None:
        continue
    got = tuple(float(values(s, lv2 + k)[0]) for k in ("minimum", "maximum", "default"))
    if got != (lo, hi, default):
        bad.append("%s: minimum, maximum, default %s, expected %s" % (label, got, (lo, hi, default)))
    labels = [values(p, rdfs + "label")[0] for p in values(s, lv2 + "scalePoint")]
    if points is None and labels:
        bad.append("%s: continuous, but has steps %s" % (label, labels))
    if points is not None and sorted(labels) != sorted(points):
        bad.append("%s: steps %s, expected %s" % (label, labels, points))
print("\n".join(bad) if bad else "parameters: " + ", ".join(sorted(params)))
sys.exit(1 if bad else 0)
PY

finish "LV2: $uri parses, passes lv2_validate, and lilv lists it with its ports and four parameters"
