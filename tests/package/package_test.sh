#!/usr/bin/env bash
# The Debian package as a user gets it: lintian's verdict, then installed on this machine, the
# installed commands render and play through the installed VST3 bundle without being told where it is, a host
# library finds the installed LV2 plug-in, and removing the package leaves nothing behind.
# Installing needs root: as anyone else the test reports itself skipped.
#   package_test.sh PATH/TO/zelvorafree_VERSION_ARCH.deb LV2_URI
set -uo pipefail
deb=$1
uri=$2
skip=77
work=$(mktemp -d)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -f "$deb" ] || { echo "FAIL: no package at $deb (cmake --build --preset release --target package)"; exit 1; }
name=$(dpkg-deb -f "$deb" Package)

# Errors and warnings fail the test (the README lists what lintian says).
lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1
cat "$work/lintian.txt"
grep -q '^[EW]: ' "$work/lintian.txt" && fail "lintian reports errors or warnings"

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: installing the package needs root"
  rm -rf "$work"
  [ "$failures" -eq 0 ] && exit $skip || exit 1
fi
if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'ok installed'; then
  echo "SKIP: $name is already installed here; remove it to run this test"
  rm -rf "$work"
  [ "$failures" -eq 0 ] && exit $skip || exit 1
fi

removed=0
remove() {
  [ "$removed" = 1 ] && return
  removed=1
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$name" >"$work/purge.txt" 2>&1 || { cat "$work/purge.txt"; fail "purging $name failed"; }
}
trap 'remove; rm -rf "$work"' EXIT

# Only what the package declares may pull in anything; on a machine that built it, nothing is fetched.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$(realpath "$deb")" >"$work/install.txt" 2>&1 \
  || { cat "$work/install.txt"; fail "installing the package failed"; exit 1; }
dpkg-query -L "$name" | sort >"$work/files.txt"

for path in /usr/lib/vst3/ZelvoraFree.vst3/Contents/x86_64-linux/ZelvoraFree.so /usr/lib/lv2/ZelvoraFree.lv2/manifest.ttl \
            /usr/bin/zelvora-render /usr/share/man/man1/zelvora-render.1.gz /usr/share/doc/"$name"/copyright \
            /usr/bin/zelvora-play /usr/share/man/man1/zelvora-play.1.gz \
            "/usr/share/vst3/presets/Zelvora/ZelvoraFree/Relaxation (Alpha 10 Hz).vstpreset"; do
  [ -e "$path" ] || fail "the package installed no $path"
done

# The installed command, run from elsewhere, must find the installed bundle by itself.
(cd "$work" && env -u VST3_PATH HOME="$work" /usr/bin/zelvora-render --seconds 2 --set levelDb=-12 out.wav) >"$work/render.txt" 2>&1 \
  || { cat "$work/render.txt"; fail "the installed zelvora-render failed"; }
grep -q "left:  200.00 Hz, peak -12.0 dBFS" "$work/render.txt" || { cat "$work/render.txt"; fail "the installed render does not sound as set"; }
(cd "$work" && HOME="$work" /usr/bin/zelvora-render --help) | grep -q "default: /usr/lib/vst3/ZelvoraFree.vst3" \
  || fail "zelvora-render does not take the installed bundle by default"
man -l /usr/share/man/man1/zelvora-render.1.gz >/dev/null 2>"$work/man.txt" || fail "the manual page does not format"

# The installed player, with the installed bundle, into ALSA's default device: here a file plug-in in
# the throw-away home's .asoundrc, as no sound card is needed.
printf 'pcm.!default {\n type file\n slave.pcm "null"\n file "%s"\n format "raw"\n}\n' "$work/played.f32" >"$work/.asoundrc"
(cd "$work" && env -u VST3_PATH HOME="$work" /usr/bin/zelvora-play --seconds 1 --quiet) >"$work/play.txt" 2>&1 \
  || { cat "$work/play.txt"; fail "the installed zelvora-play failed"; }
[ -n "$(tr -d '\0' <"$work/played.f32" 2>/dev/null | head -c 1)" ] || fail "the installed zelvora-play played nothing"
man -l /usr/share/man/man1/zelvora-play.1.gz >/dev/null 2>"$work/man.txt" || fail "zelvora-play's manual page does not format"

# lilv's default search path is where the package puts LV2 bundles.
env -u LV2_PATH HOME="$work" lv2info "$uri" >"$work/lv2info.txt" 2>&1 || { cat "$work/lv2info.txt"; fail "lilv does not find $uri"; }
grep -q "Name: *ZelvoraFree" "$work/lv2info.txt" || { cat "$work/lv2info.txt"; fail "lv2info shows no ZelvoraFree"; }
grep -q "/usr/lib/lv2/ZelvoraFree.lv2/" "$work/lv2info.txt" || fail "lilv found the plug-in elsewhere than the installed bundle"

remove
dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'ok installed' && fail "$name is still installed"
while IFS= read -r path; do
  # Folders shared with other packages stay; everything the package brought must be gone.
  case "$path" in /usr|/usr/bin|/usr/lib|/usr/lib/vst3|/usr/lib/lv2|/usr/share|/usr/share/doc|/usr/share/man|/usr/share/man/man1|/usr/share/vst3|/usr/share/vst3/presets|/.) continue ;; esac
  [ -e "$path" ] && fail "left behind after removal: $path"
done <"$work/files.txt"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"; exit 1
fi
echo "package: lintian clean of errors and warnings, installed, rendered and played from /usr/bin with /usr/lib/vst3, found by lilv in /usr/lib/lv2, removed without a trace"
