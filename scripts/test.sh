#!/usr/bin/env bash
# Sets up, builds each configuration once and runs every test against those build trees:
#   release  the plug-in in both formats, its unit tests, tools, host-level and LV2 checks, the
#            Debian package and (as root) its install and removal
#   aarch64  the plug-in, its unit tests and the host test cross-built for 64-bit Arm and run through
#            qemu, and the arm64 Debian package, installed here as a foreign architecture (as root);
#            its Arm part then joins the release bundle
#   asan     the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer, with the
#            framework's assertions and leak detectors on, and a short run of every fuzzer
#   tsan     the thread stress test under ThreadSanitizer
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh --tests --aarch64

# Window tests draw into images and need no display, but a virtual one keeps any X call harmless.
run() {
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  else
    "$@"
  fi
}

for preset in release aarch64 asan tsan; do
  started=$SECONDS
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  if [ "$preset" = release ]; then
    cmake --build --preset release --target package
  elif [ "$preset" = aarch64 ]; then
    # The build preset built what the package holds; the `package` target would build every target.
    (cd build/aarch64 && cpack)
  fi
  run ctest --preset "$preset" "$@"
  if [ "$preset" = aarch64 ]; then
    bash scripts/add-aarch64.sh
  fi
  echo "=== $preset: $((SECONDS - started)) s"
done
