#!/usr/bin/env bash
# Builds the engine's tests (tests/engine/) with ThreadSanitizer (the "tsan"
# preset, clang, build-tsan/) and runs them. Qt itself is not instrumented;
# scripts/tsan.supp names the few places inside Qt that TSan cannot see
# through, and nothing of ours. Not part of scripts/test.sh: it costs a
# build of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$(nproc)" --target tests_engine
ctest --preset tsan "$@"
