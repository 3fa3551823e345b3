#!/usr/bin/env bash
# Wall time and peak memory of tessarine-split on a generated 24-megapixel
# JPEG (6000 x 4000), cut into 6 columns x 4 rows of 1000 x 1000 tiles, once
# as JPEG at quality 80 and once as BMP; then the same photo stored turned
# (EXIF orientation 6, so it is shown 4000 x 6000 and loaded whole to be
# turned) as JPEG tiles. A benchmark, not a test: it prints figures and
# judges nothing.
#
#   bash bench/split.sh [BUILD_DIR] [RUNS]     (defaults: build, 3)
#
# The picture is made with ImageMagick from a fixed seed, so every run and
# every machine cuts the same pixels: a four-corner colour blend with seeded
# noise over it (photo-like work for the JPEG coder) and a grid of lines.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
split="$build/bin/tessarine-split"
[ -x "$split" ] || { echo "bench: $split is missing; build first (bash scripts/build.sh $build)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessarine-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
picture="$work/bench24.jpg"
echo "bench: making $picture (6000 x 4000, seed 2026)"
convert -size 6000x4000 xc:white -seed 2026 \
  -sparse-color Bilinear '0,0 #c83c32 5999,0 #f0c040 0,3999 #3264c8 5999,3999 #40b070' \
  -attenuate 0.35 +noise Gaussian \
  -stroke black -strokewidth 4 \
  -draw 'line 0,0 5999,3999' -draw 'line 5999,0 0,3999' -draw 'line 3000,0 3000,3999' -draw 'line 0,2000 5999,2000' \
  -sampling-factor 2x2 -quality 90 "$picture"
echo "bench: $(identify -format '%w x %h, %b' "$picture")"
echo "bench: machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# run LABEL ARGS...: prints the median wall time and the largest peak memory.
run() {
  local label=$1; shift
  local times=() peaks=() i out
  for ((i = 1; i <= runs; i++)); do
    out="$work/out"; rm -rf "$out"; mkdir -p "$out"
    /usr/bin/time -v -o "$work/time.txt" "$split" --rows 4 --cols 6 --out "$out" "$@" "$picture" 2>"$work/err.txt" \
      || { echo "bench: tessarine-split failed:" >&2; cat "$work/err.txt" >&2; exit 1; }
    times+=("$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time.txt")")
    peaks+=("$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")")
  done
  local tiles
  tiles=$(find "$work/out" -name 'bench24*_*' | wc -l)
  printf '%-22s wall %6.2f s (median of %d)   peak memory %6.1f MB   %d tiles\n' "$label" \
    "$(printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')" "$runs" \
    "$(printf '%s\n' "${peaks[@]}" | sort -g | tail -1 | awk '{ print $1 / 1024 }')" "$tiles"
}

run "6x4 JPEG quality 80" --format jpg --quality 80
run "6x4 BMP" --format bmp

# The same JPEG data with an EXIF block (big-endian, one entry: orientation
# 6) put in after its start marker.
turned="$work/bench24-turned.jpg"
python3 - "$picture" "$turned" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
tiff = b"MM\0*" + struct.pack(">IHHHIHHI", 8, 1, 0x0112, 3, 1, 6, 0, 0)
block = b"Exif\0\0" + tiff
open(sys.argv[2], "wb").write(data[:2] + b"\xff\xe1" + struct.pack(">H", len(block) + 2) + block + data[2:])
PY
picture=$turned
run "6x4 JPEG, turned (6)" --format jpg --quality 80
