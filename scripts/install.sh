#!/usr/bin/env bash
# Sets up, builds the plug-in and its tools, installs the bundle where Linux hosts look for VST3
# plug-ins, and renders a 30-second demo track through the installed bundle.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target ZelvoraFree_VST3 zelvora-render

bundle=build/release/ZelvoraFree_artefacts/Release/VST3/ZelvoraFree.vst3
dest="${VST3_INSTALL_DIR:-$HOME/.vst3}"
mkdir -p "$dest"
rm -rf "$dest/ZelvoraFree.vst3"
cp -R "$bundle" "$dest/"
echo "installed: $dest/ZelvoraFree.vst3"

build/release/tools/zelvora-render --plugin "$dest/ZelvoraFree.vst3" --seconds 30 --force build/zelvora-demo.wav
