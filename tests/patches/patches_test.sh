#!/usr/bin/env bash
# The framework patches land only on the code they were made for. Each case edits a copy of the
# framework's VST3 client (or of the patch folder) and runs the client's chain of patches through the
# script configure runs; a framework that moved under a patch must fail, naming that patch.
#   patches_test.sh ApplyPatch.cmake MODULES_DIR PATCH_DIR FIRST.patch SECOND.patch
set -uo pipefail
apply=$1
modules=$2
patch_dir=$3
first=$4
second=$5
file=juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# `find` must occur exactly once, so that an edit never misses or lands twice.
edit() {
  FIND=$2 REPLACE=$3 perl -0777 -pi -e \
    '$n = () = /\Q$ENV{FIND}\E/g; die "fixture: not once in $ARGV\n" if $n != 1; s/\Q$ENV{FIND}\E/$ENV{REPLACE}/' "$1"
}
# A patch re-made with one line more in its first hunk, after the hunk's leading context.
one_line_more() {
  perl -0777 -pi -e 's/^@@ -(\d+),(\d+) \+(\d+),(\d+) @@\n((?: .*\n)*)/"@@ -$1,$2 +$3," . ($4 + 1) . " @@\n$5+\r\n"/me' "$1"
}

# check NAME SETUP (APPLIES | REFUSED REGEX): SETUP runs in a fresh copy, with $dir set.
check() {
  local name=$1 setup=$2 expect=$3 regex=${4:-}
  dir="$work/$setup"
  mkdir -p "$dir/modules/${file%/*}"
  cp "$modules/$file" "$dir/modules/$file"
  cp -R "$patch_dir" "$dir/patches"
  "$setup" || { echo "FAIL $name: its set-up failed"; failures=$((failures + 1)); return; }
  local log flat status
  log=$(cmake -DMODULES="$dir/modules" -DFILE="$file" -DPATCH_DIR="$dir/patches" "-DPATCHES=$first;$second" \
              -DOUTPUT="$dir/out/patched.cpp" -P "$apply" 2>&1)
  status=$?
  # CMake wraps its messages: the regexes see one space wherever it broke a line.
  flat=$(tr -s ' \n' '  ' <<<"$log")
  local fault=
  if [ "$expect" = APPLIES ]; then
    if [ $status -ne 0 ]; then
      fault="refused: $log"
    elif cmp -s "$dir/out/patched.cpp" "$modules/$file"; then
      fault="the output is the framework's file, unpatched"
    fi
  elif [ $status -eq 0 ]; then
    fault="applied"
  elif ! [[ $flat =~ $regex ]]; then
    fault="refused, but not with /$regex/: $log"
  fi
  if [ -n "$fault" ]; then
    echo "FAIL $name: $fault"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

pristine() { :; }
second_context() {
  edit "$dir/modules/$file" $'        resultID = midiControllerToParameter[channel][midiControllerNumber];\r\n' \
                            $'        resultID = midiControllerToParameter[channel][midiControllerNumber]; // mapped\r\n'
}
first_context() {
  edit "$dir/modules/$file" $'            auto buffer = static_cast<const char*> (data);\r\n' \
                            $'            auto buffer = static_cast<const char*> (data); // the host\'s bytes\r\n'
}
line_above() {
  edit "$dir/modules/$file" $'  This file is part of the JUCE framework.\r\n' \
                            $'  This file is part of the JUCE framework.\r\n  Its VST3 client.\r\n'
}
outside_hunks() {
  edit "$dir/modules/$file" $'  This file is part of the JUCE framework.\r\n' \
                            $'  This file is part of the JUCE framework, release 9.0.5.\r\n'
}
first_remade() { one_line_more "$dir/patches/$first"; }
no_checksum() { grep -v "  $file\$" "$patch_dir/SHA256SUMS" >"$dir/patches/SHA256SUMS"; }

changed="The framework's $file changed since [^ ]*/"
redo="check every hunk still closes what it closes, and record the file's new checksum in [^ ]*/SHA256SUMS\."

check "the framework's own file takes the whole chain" pristine APPLIES
check "a remark appended to a context line of the second patch" second_context \
  REFUSED "${changed}$second was made: .*Hunk #[0-9]+ FAILED.*re-make $second on the output of $first \(diff -u\), $redo"
check "a remark appended to a context line of the first patch" first_context \
  REFUSED "${changed}$first was made: .*Hunk #[0-9]+ FAILED.*re-make $first \(diff -u\) and the patches after it in turn, $redo"
check "a line added above every hunk, so that each lands one line lower" line_above \
  REFUSED "${changed}$first was made: .*Hunk #1 succeeded at [0-9]+ \(offset 1 line\).*re-make $first"
check "a change outside every hunk, with every line in place" outside_hunks \
  REFUSED "The framework's $file changed since the patches on it \($first, $second, in [^)]*\) were made \(SHA-256 [0-9a-f]{64}, recorded [0-9a-f]{64}\); they still apply.*re-make them against it \(diff -u\), $redo"
# Re-made without the patch after it, which then lands one line off.
check "a line more in the first patch, the second not re-made" first_remade \
  REFUSED "[^ ]*/$second does not fit the framework's $file after $first: .*\(offset 1 line\).*re-make $second on the output of $first \(diff -u\), check every hunk still closes what it closes\. Call Stack"
check "a framework file with no checksum recorded" no_checksum \
  REFUSED "No checksum of the framework's $file is recorded in [^ ]*/SHA256SUMS"

[ $failures -eq 0 ]
