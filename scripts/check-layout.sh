#!/usr/bin/env bash
# Checks the rules of the source tree that no compiler checks:
#  - which folder may include which: core/ uses nothing else of ours, the
#    engine and the image list only core/ (and the engine itself), the
#    programs anything but each other;
#  - the engine's stages are used one way: engine/decode/ and engine/encode/
#    include neither each other nor engine/split/; what they share lies in
#    engine/ itself, which includes none of the three;
#  - the programs see the split stage's run and options and the tile formats
#    only (engine/split/splitrun.h, engine/split/options.h,
#    engine/tileformat.h);
#  - the product code is formatted by .clang-format (skipped, with a note,
#    where clang-format is not installed).
# Prints each broken rule and exits 1 when any is broken.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0

forbid() { # folder, pattern of include paths it must not name
    local hits
    hits=$(git grep -n -E "^\s*#\s*include\s*[<\"]($2)/" -- "$1" || true)
    if [ -n "$hits" ]; then
        echo "$1 must not include $2:"
        echo "$hits"
        status=1
    fi
}
forbid core 'engine|imagelist|app|cli'
forbid engine 'imagelist|app|cli'
forbid imagelist 'engine|app|cli'
forbid app 'cli'
forbid cli 'app'
forbid engine/decode 'engine/encode|engine/split'
forbid engine/encode 'engine/decode|engine/split'
forbid ':(glob)engine/*.*' 'engine/decode|engine/encode|engine/split'

only() { # folder, the only engine headers it may include
    local hits
    hits=$(git grep -n -E '^\s*#\s*include\s*[<"]engine/' -- "$1" \
        | grep -v -E "[<\"]($2)[>\"]" || true)
    if [ -n "$hits" ]; then
        echo "$1 may include only these of the engine: ${2//\\/}"
        echo "$hits"
        status=1
    fi
}
programs='engine/split/splitrun\.h|engine/split/options\.h|engine/tileformat\.h'
only app "$programs"
only cli "$programs"

product=$(git ls-files 'core/*.cpp' 'core/*.h' 'engine/*.cpp' 'engine/*.h' 'imagelist/*.cpp' \
    'imagelist/*.h' 'app/*.cpp' 'app/*.h' 'cli/*.cpp' 'cli/*.h')
if command -v clang-format >/dev/null; then
    # shellcheck disable=SC2086
    if ! out=$(clang-format --dry-run --Werror $product 2>&1); then
        echo "$out" | grep -E '^[^ ].*: error:' | head -20
        echo "format: run clang-format -i on the files named above"
        status=1
    fi
else
    echo "check-layout: clang-format is not installed; the format is not checked"
fi
exit $status
