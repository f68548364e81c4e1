# What the test scripts share: failures counted rather than fatal, so that one run reports every
# fault; numbers compared; files measured; refusals checked; the verdict. Source this file, then:
#
#   fail MESSAGE...                    print "FAIL: MESSAGE" and count it
#   near VALUE EXPECTED TOLERANCE      VALUE is a number within TOLERANCE of EXPECTED
#   between VALUE LOW HIGH             VALUE is a number from LOW to HIGH
#   measure FILE REQUEST...            measure.py (beside this file) on FILE; $support is this folder
#   refused CODE DESCRIPTION MESSAGE-PATTERN COMMAND...
#                                      COMMAND exits with CODE and gives one line on stderr (kept in
#                                      $work/err.txt) that matches the extended regular expression
#   refused_leaving_nothing CODE DESCRIPTION MESSAGE-PATTERN COMMAND...
#                                      the same, and no file is left behind in $work
#   plays_as_rendered WHAT RECORDING.wav REFERENCE.f32 PERIOD MIN-MATCHED MAX-LOST
#                                      a player's recording holds the render's samples, period by
#                                      period (tests/play/align.py): at least MIN-MATCHED periods, at
#                                      most MAX-LOST lost to xruns; leaves RECORDING-aligned.wav, and
#                                      the aligner's report in $work/align.txt
#   example_arguments SESSION          what an example session needs on the command line, one per
#                                      line: music for one that sets the music's gain (a short file,
#                                      made once in $work as example-music.flac)
#   finish SUMMARY                     after any failure, print their count and exit 1; else SUMMARY

support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# An empty VALUE (a measure that printed nothing) is never near anything.
near() { awk -v v="$1" -v e="$2" -v t="$3" 'BEGIN { d = v - e; if (d < 0) d = -d; exit !(v != "" && d <= t) }'; }
between() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v != "" && v >= lo && v <= hi) }'; }

measure() { python3 "$support/measure.py" "$@"; }

refused() {
  local code=$1 what=$2 pattern=$3; shift 3
  "$@" >/dev/null 2>"$work/err.txt"
  local got=$?
  [ "$got" = "$code" ] || fail "$what: exit $got, expected $code ($(cat "$work/err.txt"))"
  [ "$(wc -l <"$work/err.txt")" = 1 ] || fail "$what: expected one line of error, got: $(cat "$work/err.txt")"
  grep -q -E -- "$pattern" "$work/err.txt" || fail "$what: the message does not say /$pattern/: $(cat "$work/err.txt")"
}

refused_leaving_nothing() {
  local before
  before=$(ls -A "$work" | grep -v '^err.txt$')
  refused "$@"
  [ "$(ls -A "$work" | grep -v '^err.txt$')" = "$before" ] || fail "$2: left a file behind: $(ls -A "$work")"
}

plays_as_rendered() {
  local what=$1 recording=$2 reference=$3 period=$4 least=$5 lost=$6 _ periods matched skips silent unmatched difference
  python3 "$support/../play/align.py" "$recording" "$reference" "$period" "${recording%.wav}-aligned.wav" >"$work/align.txt" \
    || { fail "$what: aligning the recording: $(cat "$work/align.txt")"; return 1; }
  read -r _ periods _ matched _ skips _ silent _ unmatched _ difference <"$work/align.txt"
  [ "${unmatched:-1}" = 0 ] && [ "${matched:-0}" -ge "$least" ] && [ $((skips + silent)) -le "$lost" ] \
    && near "$difference" 0 0.000001 \
    || { fail "$what: the recording is not the render's samples: $(tr '\n' ' ' <"$work/align.txt")"; return 1; }
  [ "$skips$silent" = 00 ] || echo "note: $what: xruns lost periods: $(tr '\n' ' ' <"$work/align.txt")"
}

example_arguments() {
  grep -q "mix\.levelDb" "$1" || return 0
  [ -f "$work/example-music.flac" ] \
    || sox -n -r 44100 -c 2 -b 16 "$work/example-music.flac" synth 5 sine 330 sine 440 gain -12 || return 1
  printf '%s\n' --mix "$work/example-music.flac"
}

finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "$*"
}
