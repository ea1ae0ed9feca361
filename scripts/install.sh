#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: packages already present are not fetched again.
set -euo pipefail
packages=(
  cmake g++ make pkg-config   # build
  libgtest-dev                # unit tests
  zlib1g-dev                  # CRC-32 (and later PNG)
  libpng-dev libjpeg62-turbo-dev  # reading and writing PNG and JPEG picture files
  libffi-dev                  # calls of functions in shared libraries
  libonig-dev                 # regular expressions on Shift-JIS text
  libicu-dev                  # Japanese collation for sorting tables
  openssl                     # an independent oracle for the password cipher (RC2)
  mecab-ipadic                # real Japanese CSV data: an oracle for the table commands
  perl                        # an independent oracle for the regular-expression commands
  libxml2-utils iso-codes     # xmllint and real XML files: oracles for the XML commands
  python3 nkf skkdic          # independent oracles and real Japanese data for the text tests
  lua5.4 tcl8.6               # peers of the benchmarks under bench/
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libwxgtk-media3.2-dev  # the window backend
  libgtk-3-dev                # GTK's own headers (the window backend keeps GTK on X11)
  libx11-dev                  # Xlib: capturing other windows and finding them by title
  xvfb xauth xdotool          # window tests on a virtual display, driven from outside
  imagemagick                 # screenshots of the virtual display in the window tests
  fonts-ipafont-gothic fonts-ipafont-mincho  # Japanese fonts for windows and drawing
  libcairo2-dev libpango1.0-dev  # drawing on pictures and laying out text (cairo, pango, fontconfig)
)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
