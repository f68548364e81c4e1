#!/usr/bin/env bash
# Sets up, builds the plug-in and its tools, installs the bundle where Linux hosts look for VST3
# plug-ins and the factory presets where they look for a user's presets, and renders a 30-second demo
# track through the installed bundle.
#   VST3_INSTALL_DIR  where the bundle goes (default ~/.vst3)
#   VST3_PRESET_DIR   where the .vstpreset files go (default $VST3_INSTALL_DIR/presets/Zelvora/ZelvoraFree)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target ZelvoraFree_VST3 zelvora-render zelvora-presets

bundle=build/release/ZelvoraFree_artefacts/Release/VST3/ZelvoraFree.vst3
dest="${VST3_INSTALL_DIR:-$HOME/.vst3}"
mkdir -p "$dest"
rm -rf "$dest/ZelvoraFree.vst3"
cp -R "$bundle" "$dest/"
echo "installed: $dest/ZelvoraFree.vst3"

presets="${VST3_PRESET_DIR:-$dest/presets/Zelvora/ZelvoraFree}"
mkdir -p "$presets"
cp build/release/presets/*.vstpreset "$presets/"
echo "installed: the factory presets in $presets"

build/release/tools/zelvora-render --plugin "$dest/ZelvoraFree.vst3" --seconds 30 --force build/zelvora-demo.wav
