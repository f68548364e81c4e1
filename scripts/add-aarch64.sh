#!/usr/bin/env bash
# Cross-builds the plug-in for 64-bit Arm Linux (the aarch64 preset) and puts that part into the
# release bundle beside the x86-64 one, as the VST3 bundle format intends: one ZelvoraFree.vst3 then
# serves hosts on either CPU. Needs `scripts/setup.sh --aarch64` and the release bundle.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bundle=build/release/ZelvoraFree_artefacts/Release/VST3/ZelvoraFree.vst3
[ -d "$bundle/Contents" ] || { echo "add-aarch64: no release bundle at $bundle: build the release preset first" >&2; exit 1; }

cmake --preset aarch64 >/dev/null
cmake --build --preset aarch64 --target ZelvoraFree_VST3
part=build/aarch64/ZelvoraFree_artefacts/Release/VST3/ZelvoraFree.vst3/Contents/aarch64-linux

rm -rf "$bundle/Contents/aarch64-linux"
cp -R "$part" "$bundle/Contents/"
echo "add-aarch64: $bundle now holds $(cd "$bundle/Contents" && echo *-linux)"
