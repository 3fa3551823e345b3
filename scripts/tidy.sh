#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy on the product code, using
# the compile commands a build wrote (the ci preset's build-ci/ by default:
# it sets CMAKE_EXPORT_COMPILE_COMMANDS). Prints each warning once and exits
# 1 when there is any.
#   bash scripts/tidy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-ci}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: $build/compile_commands.json is missing; build the ci preset first" >&2
    exit 2
fi
mapfile -t files < <(git ls-files 'core/*.cpp' 'engine/*.cpp' 'imagelist/*.cpp' 'app/*.cpp' \
    'cli/*.cpp')
out=$(for file in "${files[@]}"; do echo "$file"; done \
    | xargs -P "$(nproc)" -n 4 clang-tidy --quiet -p "$build" 2>&1 || true)
warnings=$(echo "$out" | grep -E ': (warning|error): ' | sort -u || true)
if [ -n "$warnings" ]; then
    echo "$warnings"
    echo "tidy: $(echo "$warnings" | wc -l) warnings"
    exit 1
fi
echo "tidy: no warnings in ${#files[@]} files"
