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
