#!/usr/bin/env bash
# The Debian package as a user gets it: lintian's verdict, then installed on this machine, the
# installed commands render and play through the installed VST3 bundle without being told where it is, a host
# library finds the installed LV2 plug-in, and removing the package leaves nothing behind.
# A package for another CPU (arm64, cross-built) is installed as a foreign architecture, and its
# programs run through the emulator given after the URI.
# Installing needs root: as anyone else the test reports itself skipped.
#   package_test.sh PATH/TO/zelvorafree_VERSION_ARCH.deb LV2_URI [EMULATOR...]
set -uo pipefail
deb=$1
uri=$2
run=("${@:3}")
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
skip=77
work=$(mktemp -d)

[ -f "$deb" ] || { echo "FAIL: no package at $deb (cmake --build --preset release --target package)"; exit 1; }
name=$(dpkg-deb -f "$deb" Package)
arch=$(dpkg-deb -f "$deb" Architecture)
case "$arch" in
  amd64) part=x86_64-linux machine="Advanced Micro Devices X86-64" ;;
  arm64) part=aarch64-linux machine="AArch64" ;;
  *) echo "FAIL: a package for $arch, which this test does not know"; exit 1 ;;
esac

# Errors and warnings fail the test, and so does a binary built without Debian's hardening, which
# lintian reports only among its informational tags (the README lists what lintian says).
lintian -I --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1
cat "$work/lintian.txt"
grep -q '^[EW]: ' "$work/lintian.txt" && fail "lintian reports errors or warnings"
grep -Eq '^[EWI]: [^:]+: hardening-' "$work/lintian.txt" && fail "lintian finds binaries built without Debian's hardening"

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

for path in /usr/lib/vst3/ZelvoraFree.vst3/Contents/$part/ZelvoraFree.so /usr/lib/lv2/ZelvoraFree.lv2/manifest.ttl \
            /usr/lib/lv2/ZelvoraFree.lv2/presets.ttl \
            /usr/bin/zelvora-render /usr/share/man/man1/zelvora-render.1.gz /usr/share/doc/"$name"/copyright \
            /usr/bin/zelvora-play /usr/share/man/man1/zelvora-play.1.gz \
            /usr/bin/zelvora-player /usr/share/man/man1/zelvora-player.1.gz /usr/share/applications/zelvora-player.desktop \
            /usr/share/icons/hicolor/scalable/apps/zelvora-player.svg /usr/share/mime/packages/zelvorafree.xml \
            /usr/share/zelvorafree/examples/descent.session \
            "/usr/share/vst3/presets/Zelvora/ZelvoraFree/Relaxation (Alpha 10 Hz).vstpreset"; do
  [ -e "$path" ] || fail "the package installed no $path"
done

# Every binary is for the package's CPU, and the VST3 bundle holds that CPU's part alone.
for binary in /usr/bin/zelvora-* /usr/lib/vst3/ZelvoraFree.vst3/Contents/*/ZelvoraFree.so /usr/lib/lv2/ZelvoraFree.lv2/*.so; do
  built=$(readelf -h "$binary" 2>&1 | sed -n 's/^ *Machine: *//p')
  [ "$built" = "$machine" ] || fail "$binary is built for ${built:-no known CPU}, not for $arch"
done
[ "$(cd /usr/lib/vst3/ZelvoraFree.vst3/Contents && echo *-linux)" = "$part" ] || fail "the VST3 bundle holds other parts than $part"

# The installed command, run from elsewhere, must find the installed bundle by itself.
(cd "$work" && env -u VST3_PATH HOME="$work" "${run[@]}" /usr/bin/zelvora-render --seconds 2 --set levelDb=-12 out.wav) >"$work/render.txt" 2>&1 \
  || { cat "$work/render.txt"; fail "the installed zelvora-render failed"; }
grep -q "left:  200.00 Hz, peak -12.0 dBFS" "$work/render.txt" || { cat "$work/render.txt"; fail "the installed render does not sound as set"; }
# The file on its own: 200 Hz left, 220 Hz right, both peaking at -12 dBFS.
if [ -f "$work/out.wav" ]; then
  read -r left right < <(measure "$work/out.wav" freq 0.1 1.8)
  read -r peak_left peak_right < <(measure "$work/out.wav" peak 0.1 1.8)
  echo "rendered by the installed command ($arch): left $left Hz, right $right Hz, peaks $peak_left $peak_right"
  awk -v l="$left" -v r="$right" -v pl="$peak_left" -v pr="$peak_right" -v p="$(awk 'BEGIN { print 10 ^ (-12 / 20) }')" \
    'function off(v, e, t) { return v - e > t || e - v > t } BEGIN { exit off(l, 200, 0.01) || off(r, 220, 0.01) || off(pl, p, 0.0005) || off(pr, p, 0.0005) }' \
    || fail "the installed command's file holds $left and $right Hz at peaks $peak_left and $peak_right"
fi
(cd "$work" && HOME="$work" "${run[@]}" /usr/bin/zelvora-render --help) | grep -q "default: /usr/lib/vst3/ZelvoraFree.vst3" \
  || fail "zelvora-render does not take the installed bundle by default"
man -l /usr/share/man/man1/zelvora-render.1.gz >/dev/null 2>"$work/man.txt" || fail "the manual page does not format"

# The installed player, with the installed bundle, into ALSA's default device: here a file plug-in in
# the throw-away home's .asoundrc, as no sound card is needed.
printf 'pcm.!default {\n type file\n slave.pcm "null"\n file "%s"\n format "raw"\n}\n' "$work/played.f32" >"$work/.asoundrc"
(cd "$work" && env -u VST3_PATH HOME="$work" "${run[@]}" /usr/bin/zelvora-play --seconds 1 --quiet) >"$work/play.txt" 2>&1 \
  || { cat "$work/play.txt"; fail "the installed zelvora-play failed"; }
[ -n "$(tr -d '\0' <"$work/played.f32" 2>/dev/null | head -c 1)" ] || fail "the installed zelvora-play played nothing"
man -l /usr/share/man/man1/zelvora-play.1.gz >/dev/null 2>"$work/man.txt" || fail "zelvora-play's manual page does not format"

# The window: its manual, its help without a display, and the desktop's view of it. Where the desktop's
# tools are installed (their triggers update the caches), a session file is of the package's type,
# which opens in the window: what a file manager's double click and xdg-open do.
man -l /usr/share/man/man1/zelvora-player.1.gz >/dev/null 2>"$work/man.txt" || fail "zelvora-player's manual page does not format"
env -u DISPLAY HOME="$work" "${run[@]}" /usr/bin/zelvora-player --help | grep -q "^usage: zelvora-player" || fail "zelvora-player --help"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/zelvora-player.desktop || fail "the desktop entry is not valid"
fi
# The type by the desktop's database of types (gio reads it, as file managers do), and the program
# that opens it as xdg-open finds it.
if command -v xdg-mime >/dev/null && command -v gio >/dev/null && command -v update-desktop-database >/dev/null; then
  cp /usr/share/zelvorafree/examples/descent.session "$work/descent.session"
  printf '# a night\n' >"$work/night.sbg"
  for file in night.sbg descent.session; do
    type=$(HOME="$work" gio info -a standard::content-type "$work/$file" 2>/dev/null | sed -n 's/^ *standard::content-type: //p')
    opener=$(env -u XDG_DATA_HOME -u XDG_DATA_DIRS HOME="$work" xdg-mime query default "$type")
    [ "$opener" = zelvora-player.desktop ] || fail "$file is of type ${type:-none}, which opens in ${opener:-nothing}"
  done
fi

# lilv's default search path is where the package puts LV2 bundles.
env -u LV2_PATH HOME="$work" lv2info "$uri" >"$work/lv2info.txt" 2>&1 || { cat "$work/lv2info.txt"; fail "lilv does not find $uri"; }
grep -q "Name: *ZelvoraFree" "$work/lv2info.txt" || { cat "$work/lv2info.txt"; fail "lv2info shows no ZelvoraFree"; }
grep -q "/usr/lib/lv2/ZelvoraFree.lv2/" "$work/lv2info.txt" || fail "lilv found the plug-in elsewhere than the installed bundle"
grep -q "Meditation (Theta 6 Hz)" "$work/lv2info.txt" || fail "lilv lists no factory presets of the installed bundle"

remove
dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'ok installed' && fail "$name is still installed"
while IFS= read -r path; do
  # Folders shared with other packages stay; everything the package brought must be gone.
  case "$path" in /usr|/usr/bin|/usr/lib|/usr/lib/vst3|/usr/lib/lv2|/usr/share|/usr/share/doc|/usr/share/man|/usr/share/man/man1|/usr/share/vst3|/usr/share/vst3/presets|/.) continue ;; esac
  case "$path" in /usr/share/applications|/usr/share/icons|/usr/share/icons/hicolor|/usr/share/icons/hicolor/scalable|/usr/share/icons/hicolor/scalable/apps|/usr/share/mime|/usr/share/mime/packages) continue ;; esac
  [ -e "$path" ] && fail "left behind after removal: $path"
done <"$work/files.txt"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"; exit 1
fi
echo "package: lintian clean of errors, warnings and missing hardening, installed, rendered and played from /usr/bin with /usr/lib/vst3, found by lilv in /usr/lib/lv2, session files opening in the player, removed without a trace"
