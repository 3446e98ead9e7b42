#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quillhaven needs.
# Idempotent: does nothing when all of them are present. Run as root or with sudo available.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache libglib2.0-dev-bin
  libgtkmm-3.0-dev libsoup-3.0-dev nlohmann-json3-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libc-ares-dev
  # the Swahili catalogue is checked and compiled with gettext's tools; the Swahili test makes its
  # own sw_TZ.UTF-8 locale from the locales package's sources
  gettext locales
  # the stand-in's sandbox SMTP catcher reads MIME mail
  libgmime-3.0-dev
  # DNS answers for the demo and the tests of domain checks
  dnsmasq-base
  # run
  libayatana-appindicator3-1 dbus dbus-x11 at-spi2-core
  # the error page's heading is an emoji
  fonts-noto-color-emoji
  # tests: a display, a private session bus, accessibility and fake desktop services
  xvfb xauth x11-utils python3 python3-gi gir1.2-glib-2.0 python3-dbusmock python3-dogtail
  # the help agent reads replies aloud: espeak-ng voices, played through a PulseAudio server (the
  # tests start a private one with a null sink)
  libespeak-ng-dev espeak-ng-data libpulse-dev pulseaudio pulseaudio-utils
  # screenshots in the benchmarks and by hand
  imagemagick
  # session tokens in the desktop's keyring (the tests start a private gnome-keyring-daemon)
  libsecret-1-dev gnome-keyring
  # checks of the installed desktop entry and AppStream metainfo; the .deb's dependencies
  desktop-file-utils appstream dpkg-dev
  # the application icon's PNG sizes are drawn from its SVG at build time
  librsvg2-bin
  # spell-checking of message bodies, English and Swahili dictionaries
  libgspell-1-dev hunspell-en-us hunspell-sw
  # the libFuzzer targets (bench/fuzz.sh), with clang's sanitizer runtimes
  clang libfuzzer-14-dev libclang-rt-14-dev
  # the SMTP client the sandbox tests send with
  curl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
