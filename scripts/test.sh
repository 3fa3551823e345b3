#!/usr/bin/env bash
# Runs every test: the normal build, then the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer (skip that with --quick).
# The builds are the CMake presets (CMakePresets.json): "ci" in build-ci/
# (warnings as errors, compile_commands.json), or the one given with
# --preset, then "asan" in build-asan/. CI runs this script as it stands.
# A compiler launcher such as ccache is taken from the environment when set
# (CMAKE_CXX_COMPILER_LAUNCHER, CMAKE_C_COMPILER_LAUNCHER); none is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
preset=ci
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --preset) preset=$2; shift ;;
    *) echo "usage: $0 [--quick] [--preset NAME]" >&2; exit 2 ;;
  esac
  shift
done

run_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j"$(nproc)"
  ctest --preset "$1"
}

run_preset "$preset"
if [ $quick -eq 0 ]; then
  run_preset asan
fi
