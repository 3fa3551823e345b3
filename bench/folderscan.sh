#!/usr/bin/env bash
# Wall time and peak memory of the folder scan: tessarine-split --dry-run over
# a generated tree (default 4 levels of 6 folders each, 1555 folders, with 20
# small files per folder, about 31000 files), once for every file and once
# with --ext jpg. A benchmark, not a test: it prints figures and judges nothing.
#
#   bash bench/folderscan.sh [BUILD_DIR] [FANOUT] [DEPTH] [FILES]   (defaults: build 6 4 20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
fanout=${2:-6}
depth=${3:-4}
files=${4:-20}
split="$build/bin/tessarine-split"
[ -x "$split" ] || { echo "bench: $split is missing; build first (bash scripts/build.sh $build)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessarine-scanbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$work/tree" "$fanout" "$depth" "$files" <<'PY'
import os, sys
root, fanout, depth, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
def fill(folder, level):
    os.makedirs(folder, exist_ok=True)
    for i in range(files):
        ext = "jpg" if i % 2 == 0 else "png"
        with open(os.path.join(folder, f"Picture {i:03d}.{ext}"), "wb") as f:
            f.write(b"x")
    if level < depth:
        for i in range(fanout):
            fill(os.path.join(folder, f"Folder {i}"), level + 1)
fill(root, 0)
PY
echo "bench: tree of $(find "$work/tree" -type d | wc -l) folders and $(find "$work/tree" -type f | wc -l) files"
echo "bench: machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for args in "" "--ext jpg"; do
  # shellcheck disable=SC2086
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$split" --dry-run $args "$work/tree" > "$work/rows.txt"
  read -r seconds kilobytes < "$work/time.txt"
  printf 'bench: %-10s %6d rows  %6.2f s  %7.1f MB peak\n' "${args:-all}" "$(wc -l < "$work/rows.txt")" \
    "$seconds" "$(echo "$kilobytes / 1024" | bc -l)"
done
