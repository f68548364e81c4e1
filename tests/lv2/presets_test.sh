#!/usr/bin/env bash
# The factory presets as LV2 hosts see them: lilv lists the three by name and nothing else, each holds
# the very state of the VST3 preset file of the same name, and applied through lilv (as jalv, Carla
# and Ardour apply a preset) over other settings, the plug-in plays that preset's tone, beat and level
# and reports its preset, beat, tone and level back to the host.
#   presets_test.sh ZELVORA_LV2_HOST PATH/TO/ZelvoraFree.lv2 URI VST3_PRESET_DIR
set -uo pipefail
host=$1
bundle=$2
uri=$3
vst3_presets=$4
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Only this bundle and the LV2 vocabularies, never a copy installed elsewhere.
mkdir -p "$work/path"
cp -R "$bundle" "$work/path/"
export LV2_PATH="$work/path:/usr/lib/lv2"

# preset URI | name | preset index | beat (Hz)
presets="$uri:preset:focus|Focus (Beta 20 Hz)|0|20
$uri:preset:relaxation|Relaxation (Alpha 10 Hz)|1|10
$uri:preset:meditation|Meditation (Theta 6 Hz)|2|6"

lv2info "$uri" >"$work/lv2info.txt" 2>&1 || { cat "$work/lv2info.txt"; fail "lv2info does not find $uri"; }
sed -n '/^\tPresets:/,/^$/p' "$work/lv2info.txt" | sed '1d;/^$/d;s/^[[:space:]]*//' | sort >"$work/listed.txt"
cut -d'|' -f2 <<<"$presets" | sort >"$work/expected.txt"
diff -u "$work/expected.txt" "$work/listed.txt" >"$work/listed.diff" \
  || { cat "$work/listed.diff"; fail "lilv lists other presets than the three factory presets"; }

# The state in each LV2 preset, decoded as the framework's LV2 client decodes it, against the state in
# the VST3 preset file the build saves (the same document, then the VST3 client's own trailer).
sordi -i turtle -o ntriples "$bundle/presets.ttl" "file://$(realpath "$bundle")/" >"$work/presets.nt" \
  || fail "presets.ttl does not parse"
python3 - "$work/presets.nt" "$uri" "$vst3_presets" "$presets" <<'PY' || fail "LV2 and VST3 presets differ"
import re, sys
triples = [m.groups() for m in re.finditer(r'^(\S+) <([^>]+)> (.+) \.$', open(sys.argv[1]).read(), re.M)]
def value(s, p):
    return next(o for (a, b, o) in triples if a == s and b == p)
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
def decode(text):  # the framework's own base-64: "size." then 6 bits a character, lowest bit first
    size, _, chars = text.partition(".")
    bits = [(table.index(c) >> j) & 1 for c in chars for j in range(6)]
    return bytes(sum(bits[8 * n + j] << j for j in range(8)) for n in range(int(size)))
bad = []
for line in sys.argv[4].splitlines():
    preset, name = line.split("|")[:2]
    state = decode(value(value("<%s>" % preset, "http://lv2plug.in/ns/ext/state#state"), sys.argv[2] + ":StateString").strip('"'))
    vst3 = open("%s/%s.vstpreset" % (sys.argv[3], name), "rb").read()
    if not state.startswith(b"VC2!") or state not in vst3:
        bad.append("%s: %r is not the state of %s.vstpreset" % (name, state, name))
print("\n".join(bad) or "the three LV2 presets hold the states of the VST3 preset files")
sys.exit(1 if bad else 0)
PY

# Renders two seconds and checks the tones over the second half-second to the end: left, right, peak.
check() {
  local what=$1 left=$2 right=$3 peak=$4; shift 4
  "$host" "$uri" "$work/out.wav" 2 "$@" >"$work/host.txt" 2>&1 || { cat "$work/host.txt"; fail "$what: the host failed"; return; }
  read -r l r < <(measure "$work/out.wav" freq 0.5 1.5)
  read -r pl pr < <(measure "$work/out.wav" peak 0.5 1.5)
  echo "$what: left $l Hz, right $r Hz, beat $(python3 -c "print(f'{$r - $l:.3f}')") Hz, peak $pl $pr"
  near "$l" "$left" 0.02 && near "$r" "$right" 0.02 || fail "$what: tones $l and $r Hz, expected $left and $right Hz"
  near "$pl" "$peak" 0.0005 && near "$pr" "$peak" 0.0005 || fail "$what: peaks $pl and $pr, expected $peak"
}
peak24=$(python3 -c "print(10 ** (-24 / 20))")

# Settings unlike every preset, heard as set: what each preset must replace.
others=(--set baseFreq=300 --set binauralFreq=33 --set levelDb=-12)
check "set, no preset" 300 333 "$(python3 -c "print(10 ** (-12 / 20))")" "${others[@]}" --set preset=2
while IFS='|' read -r preset name index beat; do
  check "$name" 200 $((200 + beat)) "$peak24" "${others[@]}" --set preset=$(((index + 1) % 3)) --preset "$preset"
  grep -qxF "preset $preset: $name" "$work/host.txt" || { cat "$work/host.txt"; fail "$name: lilv gives it another label"; }
  for reported in "preset $index" "binauralFreq $beat" "baseFreq 200" "levelDb -24"; do
    grep -qx "$reported" "$work/host.txt" || { cat "$work/host.txt"; fail "$name: the plug-in does not report $reported"; }
  done
done <<<"$presets"

"$host" "$uri" "$work/out.wav" 1 --preset "$uri:preset:none" >"$work/host.txt" 2>&1 && fail "a preset that does not exist was applied"

finish "LV2 presets: lilv lists the three, each the VST3 preset's state, each applied plays its beat"
