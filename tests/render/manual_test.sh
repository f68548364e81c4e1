#!/usr/bin/env bash
# The manual page keeps up with the command: every option that --help lists is described in it, and
# it formats without a warning.
#   manual_test.sh PATH/TO/zelvora-render PATH/TO/zelvora-render.1
set -uo pipefail
render=$1
page=$2
failures=0
options=$("$render" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p')
[ -n "$options" ] || { echo "FAIL: --help lists no options"; exit 1; }
for option in $options; do
  grep -qF -- "$(sed 's/-/\\-/g' <<<"$option")" "$page" || { echo "FAIL: $option is not in the manual page"; failures=$((failures + 1)); }
done
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "FAIL: the manual page formats with warnings:"; echo "$warnings"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || exit 1
echo "manual page: all $(wc -w <<<"$options") options described, formats cleanly"
