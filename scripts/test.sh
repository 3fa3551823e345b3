#!/usr/bin/env bash
# Runs every test: the normal build, then the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer (skip that with --quick).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = "--quick" ] && quick=1

scripts/build.sh build
ctest --test-dir build --output-on-failure -j2

if [ $quick -eq 0 ]; then
  scripts/build.sh build-asan -DTESSARINE_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j2
fi
