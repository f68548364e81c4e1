#!/usr/bin/env bash
# The manual page keeps up with the command: every option that --help lists is described in it, and
# it formats without a warning.
#   manual_test.sh PATH/TO/zelvora-render PATH/TO/zelvora-render.1
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
render=$1
page=$2
options=$("$render" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p')
[ -n "$options" ] || { echo "FAIL: --help lists no options"; exit 1; }
for option in $options; do
  grep -qF -- "$(sed 's/-/\\-/g' <<<"$option")" "$page" || fail "$option is not in the manual page"
done
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { fail "the manual page formats with warnings:"; echo "$warnings"; }
finish "manual page: all $(wc -w <<<"$options") options described, formats cleanly"
