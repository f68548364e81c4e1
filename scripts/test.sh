#!/usr/bin/env bash
# Sets up, builds everything once and runs every test against that one build tree.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release

# Window tests need an X display; a private virtual one when none is there.
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset release "$@"
else
  ctest --preset release "$@"
fi
