#!/usr/bin/env bash
# End to end in a real DAW: Ardour 7 finds the bundle, plays ZelvoraFree on a MIDI track in a 48 kHz
# session on its dummy audio back end, records it live, saves, and a new Ardour process reopens it.
# The same scenario for either format. Everything Ardour writes goes into a throw-away folder, never
# the user's own configuration.
#   ardour_test.sh vst3 PATH/TO/ZelvoraFree.vst3
#   ardour_test.sh lv2 PATH/TO/ZelvoraFree.lv2
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../support/checks.sh"
format=$1
bundle=$2
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

command -v ardour7-lua >/dev/null || { echo "FAIL: ardour7-lua missing (scripts/setup.sh installs Ardour)"; exit 1; }

export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
case "$format" in
  vst3)
    export VST3_PATH="$work/vst3"
    mkdir -p "$VST3_PATH"
    # Ardour trusts its scan cache only for modules older than the cache, in whole seconds.
    cp -R "$bundle" "$VST3_PATH/"
    find "$VST3_PATH" -exec touch -h -d '-1 hour' {} +
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner "$VST3_PATH/ZelvoraFree.vst3" \
      >"$work/scan.txt" 2>&1
    grep -q "Found Plugin: ZelvoraFree" "$work/scan.txt" || { cat "$work/scan.txt"; fail "the scanner did not find ZelvoraFree"; exit 1; }
    ;;
  lv2)
    # Ardour finds LV2 plug-ins through lilv when it starts: this bundle, and the LV2 vocabularies in /usr/lib/lv2.
    export LV2_PATH="$work/lv2:/usr/lib/lv2"
    mkdir -p "$work/lv2"
    cp -R "$bundle" "$work/lv2/"
    ;;
  *) echo "usage: ardour_test.sh vst3|lv2 BUNDLE" >&2; exit 2 ;;
esac

# result FILE KEY: the value printed as "RESULT KEY VALUE"
result() { awk -v k="$2" '$1 == "RESULT" && $2 == k { print $3 }' "$1" | tail -n 1; }

timeout 120 ardour7-lua "$here/record.lua" "$work/session" zelvora "$format" >"$work/record.txt" 2>&1
[ "$(result "$work/record.txt" saved)" = true ] || { cat "$work/record.txt"; fail "the session was not recorded and saved"; exit 1; }
[ "$(result "$work/record.txt" rate)" = 48000 ] || fail "session rate $(result "$work/record.txt" rate)"
[ "$(result "$work/record.txt" recording)" = true ] || fail "Ardour was not recording"
near "$(result "$work/record.txt" rolling_peak_db)" -18 0.2 || fail "meter while rolling: $(result "$work/record.txt" rolling_peak_db) dBFS"
awk -v p="$(result "$work/record.txt" stopped_peak_db)" 'BEGIN { exit !(p != "" && p < -120) }' \
  || fail "not silent while stopped: $(result "$work/record.txt" stopped_peak_db) dBFS"

# check_take NAME: the newest recorded take holds 220 Hz left, 226.5 Hz right, both at -18 dBFS.
check_take() {
  local left right
  left=$(ls -t "$work"/session/interchange/*/audiofiles/*%L.wav 2>/dev/null | head -n 1)
  right=$(ls -t "$work"/session/interchange/*/audiofiles/*%R.wav 2>/dev/null | head -n 1)
  if [ -z "$left" ] || [ -z "$right" ]; then
    fail "$1: no recorded take in the session"
    return
  fi
  python3 "$here/analyse.py" "$left" "$right" >"$work/analyse.txt"
  for side in left right; do
    [ "$(result "$work/analyse.txt" ${side}_rate)" = 48000 ] || fail "$1: $side take rate"
    awk -v s="$(result "$work/analyse.txt" ${side}_seconds)" 'BEGIN { exit !(s > 1.0) }' || fail "$1: $side take too short"
    near "$(result "$work/analyse.txt" ${side}_peak_db)" -18 0.05 || fail "$1: $side level $(result "$work/analyse.txt" ${side}_peak_db) dBFS"
  done
  near "$(result "$work/analyse.txt" left_hz)" 220 0.01 || fail "$1: left $(result "$work/analyse.txt" left_hz) Hz, expected 220"
  near "$(result "$work/analyse.txt" right_hz)" 226.5 0.01 || fail "$1: right $(result "$work/analyse.txt" right_hz) Hz, expected 226.5"
}
check_take recorded

timeout 120 ardour7-lua "$here/reopen.lua" "$work/session" zelvora "$format" >"$work/reopen.txt" 2>&1
[ "$(result "$work/reopen.txt" plugin)" = ZelvoraFree ] || { cat "$work/reopen.txt"; fail "the reopened session has no ZelvoraFree"; }
[ "$(result "$work/reopen.txt" recording)" = true ] || fail "the reopened session was not recording"
near "$(result "$work/reopen.txt" rolling_peak_db)" -18 0.2 || fail "reopened session sounds at $(result "$work/reopen.txt" rolling_peak_db) dBFS"
# What the reopened session plays is what the plug-in restored; a VST3 host also shows the values.
check_take reopened
if [ "$format" = vst3 ]; then
  near "$(result "$work/reopen.txt" param_ToneHz)" 220 0.01 || fail "reopened tone $(result "$work/reopen.txt" param_ToneHz)"
  near "$(result "$work/reopen.txt" param_BinauralHz)" 6.5 0.01 || fail "reopened beat $(result "$work/reopen.txt" param_BinauralHz)"
  near "$(result "$work/reopen.txt" param_LeveldB)" -18 0.01 || fail "reopened level $(result "$work/reopen.txt" param_LeveldB)"
fi

finish "Ardour ($format): found, recorded 220 / 226.5 Hz at -18 dBFS, silent when stopped, reopened and recorded again with every parameter kept"
