#!/usr/bin/env bash
# End to end in a real DAW: Ardour 7 scans the bundle, plays ZelvoraFree on a MIDI track in a 48 kHz
# session on its dummy audio back end, records it live, saves, and a new Ardour process reopens it.
# Everything Ardour writes goes into a throw-away folder, never the user's own configuration.
#   ardour_test.sh PATH/TO/ZelvoraFree.vst3
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bundle=$1
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

command -v ardour7-lua >/dev/null || { echo "FAIL: ardour7-lua missing (scripts/setup.sh installs Ardour)"; exit 1; }

export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" VST3_PATH="$work/vst3"
mkdir -p "$VST3_PATH"
# Ardour trusts its scan cache only for modules older than the cache, in whole seconds.
cp -R "$bundle" "$VST3_PATH/"
find "$VST3_PATH" -exec touch -h -d '-1 hour' {} +

LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner "$VST3_PATH/ZelvoraFree.vst3" \
  >"$work/scan.txt" 2>&1
grep -q "Found Plugin: ZelvoraFree" "$work/scan.txt" || { cat "$work/scan.txt"; fail "the scanner did not find ZelvoraFree"; exit 1; }

# result FILE KEY: the value printed as "RESULT KEY VALUE"
result() { awk -v k="$2" '$1 == "RESULT" && $2 == k { print $3 }' "$1" | tail -n 1; }
near() { awk -v v="$1" -v e="$2" -v t="$3" 'BEGIN { d = v - e; if (d < 0) d = -d; exit !(v != "" && d <= t) }'; }

timeout 120 ardour7-lua "$here/record.lua" "$work/session" zelvora >"$work/record.txt" 2>&1
[ "$(result "$work/record.txt" saved)" = true ] || { cat "$work/record.txt"; fail "the session was not recorded and saved"; exit 1; }
[ "$(result "$work/record.txt" rate)" = 48000 ] || fail "session rate $(result "$work/record.txt" rate)"
[ "$(result "$work/record.txt" recording)" = true ] || fail "Ardour was not recording"
near "$(result "$work/record.txt" rolling_peak_db)" -18 0.2 || fail "meter while rolling: $(result "$work/record.txt" rolling_peak_db) dBFS"
awk -v p="$(result "$work/record.txt" stopped_peak_db)" 'BEGIN { exit !(p != "" && p < -120) }' \
  || fail "not silent while stopped: $(result "$work/record.txt" stopped_peak_db) dBFS"

left=$(find "$work/session/interchange" -name '*%L.wav' 2>/dev/null | head -n 1)
right=$(find "$work/session/interchange" -name '*%R.wav' 2>/dev/null | head -n 1)
if [ -z "$left" ] || [ -z "$right" ]; then
  fail "no recorded take in the session"
else
  python3 "$here/analyse.py" "$left" "$right" >"$work/analyse.txt"
  for side in left right; do
    [ "$(result "$work/analyse.txt" ${side}_rate)" = 48000 ] || fail "$side take rate"
    awk -v s="$(result "$work/analyse.txt" ${side}_seconds)" 'BEGIN { exit !(s > 1.0) }' || fail "$side take too short"
    near "$(result "$work/analyse.txt" ${side}_peak_db)" -18 0.05 || fail "$side level $(result "$work/analyse.txt" ${side}_peak_db) dBFS"
  done
  near "$(result "$work/analyse.txt" left_hz)" 220 0.01 || fail "left $(result "$work/analyse.txt" left_hz) Hz, expected 220"
  near "$(result "$work/analyse.txt" right_hz)" 226.5 0.01 || fail "right $(result "$work/analyse.txt" right_hz) Hz, expected 226.5"
fi

timeout 120 ardour7-lua "$here/reopen.lua" "$work/session" zelvora >"$work/reopen.txt" 2>&1
[ "$(result "$work/reopen.txt" plugin)" = ZelvoraFree ] || { cat "$work/reopen.txt"; fail "the reopened session has no ZelvoraFree"; }
near "$(result "$work/reopen.txt" param_ToneHz)" 220 0.01 || fail "reopened tone $(result "$work/reopen.txt" param_ToneHz)"
near "$(result "$work/reopen.txt" param_BinauralHz)" 6.5 0.01 || fail "reopened beat $(result "$work/reopen.txt" param_BinauralHz)"
near "$(result "$work/reopen.txt" param_LeveldB)" -18 0.01 || fail "reopened level $(result "$work/reopen.txt" param_LeveldB)"
near "$(result "$work/reopen.txt" rolling_peak_db)" -18 0.2 || fail "reopened session sounds at $(result "$work/reopen.txt" rolling_peak_db) dBFS"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"; exit 1
fi
echo "Ardour: scanned, recorded 220 / 226.5 Hz at -18 dBFS, silent when stopped, reopened with every parameter"
