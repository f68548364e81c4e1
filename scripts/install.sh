#!/usr/bin/env bash
# Sets up, builds the plug-in and its tools, installs the bundles where Linux hosts look for a user's
# VST3 and LV2 plug-ins and the factory presets where they look for a user's presets, and renders a
# 30-second demo track through the installed VST3 bundle.
#   --aarch64         the installed VST3 bundle also carries the 64-bit Arm part, cross-built here
#   VST3_INSTALL_DIR  where the VST3 bundle goes (default ~/.vst3)
#   LV2_INSTALL_DIR   where the LV2 bundle goes (default ~/.lv2)
#   VST3_PRESET_DIR   where the .vstpreset files go (default $VST3_INSTALL_DIR/presets/Zelvora/ZelvoraFree)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

aarch64=0
for arg in "$@"; do
  case "$arg" in
    --aarch64) aarch64=1 ;;
    *) echo "usage: scripts/install.sh [--aarch64]" >&2; exit 2 ;;
  esac
done

if [ "$aarch64" = 1 ]; then
  bash scripts/setup.sh --aarch64
else
  bash scripts/setup.sh
fi
cmake --preset release >/dev/null
cmake --build --preset release --target ZelvoraFree_VST3 ZelvoraFree_LV2 zelvora-render zelvora-presets

bundle=build/release/ZelvoraFree_artefacts/Release/VST3/ZelvoraFree.vst3
if [ "$aarch64" = 1 ]; then
  bash scripts/add-aarch64.sh
fi
dest="${VST3_INSTALL_DIR:-$HOME/.vst3}"
mkdir -p "$dest"
rm -rf "$dest/ZelvoraFree.vst3"
cp -R "$bundle" "$dest/"
if [ "$aarch64" = 0 ]; then
  # An Arm part that a test run left in the build's bundle is not rebuilt here, so it may be stale.
  rm -rf "$dest/ZelvoraFree.vst3/Contents/aarch64-linux"
fi
echo "installed: $dest/ZelvoraFree.vst3"

lv2_dest="${LV2_INSTALL_DIR:-$HOME/.lv2}"
mkdir -p "$lv2_dest"
rm -rf "$lv2_dest/ZelvoraFree.lv2"
cp -R build/release/ZelvoraFree_artefacts/Release/LV2/ZelvoraFree.lv2 "$lv2_dest/"
echo "installed: $lv2_dest/ZelvoraFree.lv2"

presets="${VST3_PRESET_DIR:-$dest/presets/Zelvora/ZelvoraFree}"
mkdir -p "$presets"
cp build/release/presets/*.vstpreset "$presets/"
echo "installed: the factory presets in $presets"

build/release/tools/zelvora-render --plugin "$dest/ZelvoraFree.vst3" --seconds 30 --force build/zelvora-demo.wav
