#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running
# Tessarine need. Run as root (or with sudo available).
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git
  # libraries: Qt 6 (widgets, tests), its extra image formats, libjpeg-turbo
  qt6-base-dev qt6-image-formats-plugins libturbojpeg0-dev libjpeg62-turbo-dev
  # PNG and GIF decoders (ISA-L inflates PNG data on a thread of its own and
  # deflates the PNG tiles; the tests make PNG files with zlib), the WebP
  # tile encoder
  libspng-dev libisal-dev zlib1g-dev libgif-dev libwebp-dev
  # HEIC/HEIF and AVIF through libheif (its decoders come with libheif1;
  # HEVC through libde265, driven here on every core); heif-enc makes the
  # tests' HEIC and AVIF fixtures
  libheif-dev libde265-dev libheif-examples
  # colour profiles the tests put into their fixtures
  icc-profiles-free colord-data
  # the window's font (metric-compatible with Arial) and a real X server for screenshots
  fonts-liberation2 xvfb xauth
  # sanitizer and fuzz builds
  clang libclang-rt-14-dev
  # the layout check: the product code's format; the ci build's test tidy
  clang-format clang-tidy
  # sample pictures, fixtures and benchmarks
  imagemagick python3
  # the decoder-suite check compares with Pillow and runs under Valgrind
  python3-pil valgrind
  # the write-fault tests mount small file systems and lock files (root only)
  mount e2fsprogs
  # the install test checks the menu entry and the AppStream metadata;
  # scripts/package.sh builds the Debian package (dpkg-shlibdeps, file)
  desktop-file-utils appstream dpkg-dev file
  # the html5 page test checks the page with Debian's HTML checker
  tidy
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package is installed"
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
