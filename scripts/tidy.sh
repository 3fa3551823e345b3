#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy on the product code, using
# the compile commands a build wrote (the ci preset's build-ci/ by default:
# it sets CMAKE_EXPORT_COMPILE_COMMANDS, and runs this script as the test
# `tidy`). Prints each warning once and exits 1 when there is any, or when
# clang-tidy could not check a file.
#   bash scripts/tidy.sh [BUILD_DIR]
# CLANG_TIDY names the program (clang-tidy by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-ci}
tidy=${CLANG_TIDY:-clang-tidy}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: $build/compile_commands.json is missing; build the ci preset first" >&2
    exit 2
fi
if ! command -v "$tidy" >/dev/null; then
    echo "tidy: $tidy is not installed (scripts/setup.sh installs clang-tidy)" >&2
    exit 2
fi
mapfile -t files < <(git ls-files 'core/*.cpp' 'engine/*.cpp' 'imagelist/*.cpp' 'app/*.cpp' \
    'cli/*.cpp')
failed=0
out=$(printf '%s\n' "${files[@]}" \
    | xargs -P "$(nproc)" -n 4 "$tidy" --quiet -p "$build" 2>&1) || failed=1
warnings=$(echo "$out" | grep -E ': (warning|error): ' | sort -u || true)
if [ -n "$warnings" ]; then
    echo "$warnings"
    echo "tidy: $(echo "$warnings" | wc -l) warnings"
    exit 1
fi
if [ $failed -ne 0 ]; then
    echo "$out"
    echo "tidy: clang-tidy failed"
    exit 1
fi
echo "tidy: no warnings in ${#files[@]} files"
