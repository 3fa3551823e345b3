#!/usr/bin/env bash
# Builds the engine and pipeline tests with ThreadSanitizer (the "tsan"
# preset, clang, build-tsan/) and runs them. Qt itself is not instrumented;
# scripts/tsan.supp names the few places inside Qt that TSan cannot see
# through, and nothing of ours. Not part of scripts/test.sh: it costs a
# build of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$(nproc)" \
  --target tst_engine_splitrun tst_engine_tilepipeline tst_engine_tiles tst_engine_picturesources \
  tst_engine_pngrows
ctest --preset tsan "$@"
