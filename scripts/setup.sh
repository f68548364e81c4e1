#!/usr/bin/env bash
# Installs what the project needs on Debian 12: the Debian packages and JUCE 9.0.4, which Debian 12
# does not carry. JUCE comes from Debian unstable through a private apt configuration (the machine's
# own package sources stay untouched) and is unpacked into .deps/juce.
# Safe to run again: what is already in place is not fetched a second time, and a second run reads
# nothing from the network.
#
#   (no option)  what building the plug-in and the render command needs
#   --tests      also what the tests need: GoogleTest, Google Benchmark, clang and its sanitizer
#                runtimes, a virtual display, sox, Ardour, the LV2 validators and lilv, jalv,
#                JACK's server and recorder, PipeWire, and lintian
#   --aarch64    also Debian's cross compiler for 64-bit Arm, qemu to run its programs, and the
#                arm64 builds of the libraries below, beside the native ones
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps="$root/.deps"
juce_dir="$deps/juce"
juce_version="9.0.4+ds-1"
juce_packages=(juce-modules-source-data juce-modules-source)

say() { printf 'setup: %s\n' "$*"; }
die() { printf 'setup: error: %s\n' "$*" >&2; exit 1; }

tests=0
aarch64=0
for arg in "$@"; do
  case "$arg" in
    --tests) tests=1 ;;
    --aarch64) aarch64=1 ;;
    *) die "unknown option '$arg' (usage: scripts/setup.sh [--tests] [--aarch64])" ;;
  esac
done

# --- Debian 12 packages -----------------------------------------------------------------------
# What the plug-in's JUCE modules compile and link against on Linux: gui and graphics, and the
# codecs that Debian's JUCE links instead of its bundled copies.
juce_dev=(
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxi-dev
  libxrender-dev libfreetype-dev libfontconfig-dev
  # the XML parser that reads restored state
  libexpat1-dev
  zlib1g-dev libpng-dev libjpeg-dev libwebp-dev libflac-dev libogg-dev libvorbis-dev libopus-dev
  libopusfile-dev libopusenc-dev
)
packages=(
  # toolchain, and what the Debian package is made with (dpkg-shlibdeps)
  build-essential cmake ninja-build pkg-config patch dpkg-dev
  "${juce_dev[@]}"
  # the player's audio devices: ALSA, and JACK's headers (libjack itself is loaded when asked for)
  libasound2-dev libjack-jackd2-dev
  # the SIMD library of the tone kernel, headers only (also for the Arm cross build)
  libhwy-dev
  # the commands' pictures of a session (--plot), drawn as PNG and SVG by one library
  libcairo2-dev
  # the commands' audio files, read and written through libsndfile; music under the beats resampled
  # to the session's rate by libsoxr
  libsndfile1-dev libsoxr-dev
)
if [ "$tests" = 1 ]; then
  packages+=(
    # unit tests, sanitizers, fuzzing and benchmarks; the window and the plot tests use a known font
    libgtest-dev libgmock-dev libbenchmark-dev clang clang-format libclang-rt-14-dev xvfb xauth python3
    fonts-dejavu-core
    # the reference the renderer is measured against, and a real DAW for the end-to-end test
    sox ardour
    # the LV2 schema checks, a host library's view of the LV2 bundle and that library for the test
    # hosts, Debian's package checks, and man, which formats the commands' manual pages in their test
    lv2-dev sordi lilv-utils liblilv-dev lintian man-db
    # the live tests: a JACK server with no sound card (its dummy back end) and a recorder for it, the
    # LV2 reference host, and aplay, which reads the render's streams
    jackd2 jack-capture jalv alsa-utils
    # decoders of their own for the render's MP3 and Opus files
    mpg123 opus-tools lame
    # the player's PipeWire test: PipeWire started headless on a session bus of its own, its JACK
    # and ALSA plug-ins, WirePlumber to link its streams, and pw-record
    pipewire pipewire-bin pipewire-jack pipewire-alsa wireplumber dbus-daemon
    # the player's window test: xdotool clicks and types into it, ImageMagick takes its screenshots;
    # it and the package test ask the desktop's tools which program opens a session file, and open
    # one as GNOME does (gio) and as LXDE's file manager does (pcmanfm)
    xdotool imagemagick xdg-utils desktop-file-utils shared-mime-info libglib2.0-bin pcmanfm
    # what xdg-utils recommends and a desktop install brings: outside a desktop, xdg-open reads a
    # file's type with it from the types packages install, not with file(1), which sees plain text
    libfile-mimeinfo-perl
  )
fi
if [ "$aarch64" = 1 ]; then
  # the cross compiler, qemu, and the arm64 libraries that the cross-built programs link and run with
  packages+=(g++-aarch64-linux-gnu qemu-user-static
             "${juce_dev[@]/%/:arm64}" libasound2-dev:arm64 libcairo2-dev:arm64 libsndfile1-dev:arm64 libsoxr-dev:arm64
             libstdc++6:arm64 libatomic1:arm64)
  [ "$tests" = 1 ] && packages+=(libgtest-dev:arm64)
fi

command -v dpkg-query >/dev/null && command -v apt-get >/dev/null || die "this set-up installs with Debian's apt.
  On another system, install the equivalents of these Debian 12 packages yourself:
    ${packages[*]}
  and JUCE ${juce_version%%+*}, then configure with -DZELVORA_JUCE_ROOT=/path/to/JUCE-${juce_version%%+*}."

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
need_arm64=0
if [ "$aarch64" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  need_arm64=1
fi
if [ ${#missing[@]} -gt 0 ] || [ "$need_arm64" = 1 ]; then
  if [ "$(id -u)" != 0 ]; then
    die "missing Debian packages: ${missing[*]}
  Run this once as root to install them:
    sudo bash scripts/setup.sh $*"
  fi
  if [ "$need_arm64" = 1 ]; then
    say "adding arm64 as a foreign architecture"
    dpkg --add-architecture arm64
  fi
  say "installing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  say "Debian packages: all present"
fi

# --- JUCE 9.0.4 from Debian unstable ------------------------------------------------------------
# The stamp names the pinned version and the one unpacked (they differ after a fallback): a new pin
# fetches again.
stamp="$juce_dir/.unpacked"
if [ -f "$stamp" ] && [ "$(sed -n 1p "$stamp")" = "pinned $juce_version" ]; then
  say "JUCE: $(sed -n 2p "$stamp") already unpacked in ${juce_dir#"$root"/}"
  exit 0
fi
[ -w "$deps" ] || [ ! -e "$deps" ] || die "cannot write to ${deps}: run this as the user that owns it"

# The archive is the one the machine already uses for its own release; only the suite differs.
. /etc/os-release
archive=$(apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
  | awk -v rel="$VERSION_CODENAME" '$2 == rel && $3 == "main" { print $1; exit }')
[ -n "$archive" ] || die "no apt source for '$VERSION_CODENAME main' found in the machine's apt configuration"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -f "$keyring" ] || die "missing $keyring (package debian-archive-keyring)"

apt_dir="$deps/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/debs"
{
  printf 'deb [signed-by=%s] %s unstable main\n' "$keyring" "$archive"
  printf 'deb [signed-by=%s] %s testing main\n' "$keyring" "$archive"
} > "$apt_dir/sources.list"
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o Dir::State::status=/dev/null -o APT::Sandbox::User=root
)
say "JUCE: reading the package lists of Debian unstable and testing"
apt-get "${apt_opts[@]}" -qq update

available=$(apt-cache "${apt_opts[@]}" madison juce-modules-source | awk -F'|' '{gsub(/ /,"",$2); print $2}' | sort -u)
version="$juce_version"
if ! grep -qx "$juce_version" <<<"$available"; then
  version=$(grep -E '^9\.0\.[0-9]+' <<<"$available" | sort -V | tail -n 1 || true)
  [ -n "$version" ] || die "JUCE $juce_version is no longer in Debian unstable or testing, and no other 9.0.x is
  (found: ${available:-nothing}). Point the build at a JUCE 9.0.4 tree of your own instead:
  cmake --preset release -DZELVORA_JUCE_ROOT=/path/to/JUCE-9.0.4"
  cat >&2 <<MSG

  ************************************************************************************
  *  WARNING: JUCE $juce_version has left Debian's archive; using $version instead.
  *  The project is tested against $juce_version. Check the build and the tests, then
  *  update juce_version in scripts/setup.sh.
  ************************************************************************************

MSG
fi

say "JUCE: downloading ${juce_packages[*]} $version"
(cd "$apt_dir/debs" && rm -f ./*.deb && \
  apt-get "${apt_opts[@]}" -qq download "${juce_packages[@]/%/=$version}")

rm -rf "$juce_dir.tmp" && mkdir -p "$juce_dir.tmp"
for deb in "$apt_dir"/debs/*.deb; do dpkg-deb -x "$deb" "$juce_dir.tmp"; done
printf 'pinned %s\n%s\n' "$juce_version" "$version" > "$juce_dir.tmp/.unpacked"
rm -rf "$juce_dir" && mv "$juce_dir.tmp" "$juce_dir"
rm -rf "$apt_dir"
say "JUCE: $version unpacked in ${juce_dir#"$root"/}"
