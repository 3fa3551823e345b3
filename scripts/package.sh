#!/usr/bin/env bash
# Builds the Debian package: the programs for the prefix /usr, compiled with
# Debian's hardening flags (dpkg-buildflags), in build-package/ (or the folder
# given as $1), packed by CPack's DEB generator, whose dependencies come from
# the libraries the programs link (dpkg-shlibdeps). Prints the package's
# path as its last line; install it with `apt install ./<package>.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr -DTESSARINE_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$dir" -j"$(nproc)"
rm -rf "$dir/package"
(cd "$dir" && cpack -G DEB) >&2
deb=$(ls "$PWD/$dir"/package/*.deb)
echo "$deb"
