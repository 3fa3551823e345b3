#!/usr/bin/env bash
# Splits the same pictures with two builds of tessarine-split and says
# whether every output file, every message and every exit status is the same:
# a check that a change meant for speed alone changed nothing else.
#
#   bench/compare-builds.sh OLD/tessarine-split NEW/tessarine-split [WORK]
#
# The pictures are made here: a JPEG of odd size in each EXIF orientation 1
# to 8 (4:2:0, and a progressive 4:4:4, a grey and a CMYK one turned), a
# 6000 x 4000 photograph turned 6 and 8, and HEIC and AVIF pictures (plain,
# with transparency, with a colour profile, and a 1600 x 1200 HEIC; made with
# libheif's heif-enc).
# Each is cut at several grids into JPEG, BMP, PNG and WebP tiles; the
# outputs are compared byte for byte (pages with the output folder's name
# put back), the messages with the folder's name put back.
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
work=${3:-$(mktemp -d)}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work/in"
cd "$work"

[ -x makepicture ] || cc -O2 -o makepicture "$root/bench/makepicture.c" -ljpeg
# An EXIF block holding the orientation alone, put after a JPEG's start.
turn() { # in out orientation
    python3 - "$@" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
o = int(sys.argv[3])
exif = b"Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0" + bytes([o, 0, 0, 0, 0, 0, 0, 0])
marker = b"\xff\xe1" + (len(exif) + 2).to_bytes(2, "big") + exif
open(sys.argv[2], "wb").write(data[:2] + marker + data[2:])
PY
}
pictures=()
for o in 1 2 3 4 5 6 7 8; do
    f=in/odd-$o.jpg
    [ -f "$f" ] || ./makepicture 1203 805 7 "$f" 88 "$o"
    pictures+=("$f")
done
[ -f in/base.jpg ] || ./makepicture 517 389 9 in/base.jpg 90
[ -f in/p444-0.jpg ] || convert in/base.jpg -sampling-factor 1x1 -interlace JPEG in/p444-0.jpg
[ -f in/grey-0.jpg ] || convert in/base.jpg -colorspace Gray in/grey-0.jpg
[ -f in/cmyk-0.jpg ] || convert in/base.jpg -colorspace CMYK in/cmyk-0.jpg
for kind in p444 grey cmyk; do
    for o in 3 5 6 8; do
        [ -f "in/$kind-$o.jpg" ] || turn "in/$kind-0.jpg" "in/$kind-$o.jpg" "$o"
        pictures+=("in/$kind-$o.jpg")
    done
done
for o in 6 8; do
    [ -f "in/photo-$o.jpg" ] || ./makepicture 6000 4000 1 "in/photo-$o.jpg" 90 "$o"
done
if command -v heif-enc >/dev/null; then
    [ -f in/src.png ] || convert in/base.jpg in/src.png
    [ -f in/alpha.png ] || convert in/base.jpg -alpha set -channel A -fx 'i/w' in/alpha.png
    [ -f in/profile.png ] || convert in/base.jpg -profile /usr/share/color/icc/colord/AdobeRGB1998.icc in/profile.png
    # (named apart: the tiles are named after the name up to its first dot)
    for kind in src alpha profile; do
        [ -f "in/$kind-h.heic" ] || heif-enc -q 70 "in/$kind.png" -o "in/$kind-h.heic" >/dev/null
        [ -f "in/$kind-a.avif" ] || heif-enc -q 70 -A "in/$kind.png" -o "in/$kind-a.avif" >/dev/null
        pictures+=("in/$kind-h.heic" "in/$kind-a.avif")
    done
    # one of many rows of coding blocks, decoded on several threads
    [ -f in/wide.jpg ] || ./makepicture 1600 1200 11 in/wide.jpg 90
    [ -f in/wide-h.heic ] || heif-enc -q 60 in/wide.jpg -o in/wide-h.heic >/dev/null
    pictures+=(in/wide-h.heic)
fi

failures=0
run() { # label, then the arguments after --out
    local label=$1
    shift
    for side in old new; do
        rm -rf "out-$side"
        mkdir "out-$side"
        set +e
        "${!side}" --out "$work/out-$side" "$@" >"msg-$side.txt" 2>&1
        echo "exit $?" >>"msg-$side.txt"
        set -e
        sed -i "s#$work/out-$side#OUT#g" "msg-$side.txt" out-$side/*.htm 2>/dev/null || true
    done
    if ! diff -r out-old out-new >/dev/null || ! cmp -s msg-old.txt msg-new.txt; then
        echo "DIFFERENT: $label"
        diff msg-old.txt msg-new.txt | head -5 || true
        diff -rq out-old out-new | head -5 || true
        failures=$((failures + 1))
    else
        echo "same: $label ($(ls out-new | wc -l) files)"
    fi
}
for grid in "2 3" "5 4" "1 1" "7 9"; do
    read -r rows cols <<<"$grid"
    for format in jpg bmp png webp; do
        run "$format $rows x $cols, ${#pictures[@]} pictures" --rows "$rows" --cols "$cols" \
            --format "$format" --quality 80 "${pictures[@]/#/$work/}"
    done
done
for o in 6 8; do
    run "photo turned $o, jpg 6 x 4" --rows 6 --cols 4 --format jpg --quality 80 "$work/in/photo-$o.jpg"
    run "photo turned $o, bmp 3 x 2" --rows 3 --cols 2 --format bmp "$work/in/photo-$o.jpg"
done
# A grid finer than the picture, and a JPEG cut short.
head -c 30000 in/odd-6.jpg >in/short-6.jpg
run "turned, cut short" --rows 4 --cols 4 --format jpg "$work/in/short-6.jpg"
run "grid finer than the picture" --rows 900 --cols 2 --format bmp "$work/in/odd-6.jpg"
# HEIC pictures cut short, and with bytes of their coded data changed.
if [ -f in/wide-h.heic ]; then
    python3 - "$work/in" <<'PY'
import sys
folder = sys.argv[1]
data = open(folder + "/wide-h.heic", "rb").read()
open(folder + "/cut-h.heic", "wb").write(data[: len(data) * 2 // 3])
flipped = bytearray(data)
for i in range(len(data) // 2, len(data) // 2 + 400, 7):
    flipped[i] ^= 0x5A
open(folder + "/flip-h.heic", "wb").write(bytes(flipped))
zeroed = bytearray(data)
for i in range(len(data) - 3000, len(data) - 2000, 3):
    zeroed[i] = 0
open(folder + "/zero-h.heic", "wb").write(bytes(zeroed))
PY
    run "damaged HEIC" --rows 2 --cols 2 --format jpg "$work/in/cut-h.heic" \
        "$work/in/flip-h.heic" "$work/in/zero-h.heic"
fi
echo "$failures difference(s)"
[ "$failures" -eq 0 ]
