#!/usr/bin/env bash
# Writes a few small valid inputs for one fuzz target into a folder, so the
# fuzzer starts from well-formed texts and pictures. Used by scripts/fuzz.sh.
#   bash fuzz/seeds.sh <target> <folder>
set -euo pipefail
target=$1
dir=$2
mkdir -p "$dir"
seed() { printf "$2" >"$dir/$1"; }

case "$target" in
fuzz_readingrules)
  seed a '\0003'; seed b '\000 4x'; seed c '\0002.5'; seed d '\000-1'; seed e '\00080.6'
  seed f '\0001e3 rows'; seed g '\000.5'; seed h '\000 +32767.5' ;;
fuzz_normalisepath)
  seed a '\001C:\\\\out\\\\\\\\cat_0001.bmp'; seed b '\001\\\\\\\\\\\\server\\\\share'
  seed c '\000///home//user///a.jpg'; seed d '\000/'; seed e '\001\\\\' ;;
fuzz_addfiles)
  seed a '\000/home/user/a.jpg'; seed b '\000/home/user/a.jpg\n/home/user/b.png'
  seed c '\000/a.jpg\n/b.jpg'; seed d '\001C:\\\\a.jpg\nC:\\\\b.jpg'
  seed e '\001\\\\\\\\server\\\\share\\\\a.jpg\n\\\\\\\\server\\\\share\\\\b.jpg' ;;
fuzz_wildcard)
  seed a '\000cat.jpg\000*.jpg'; seed b '\000README\000*.*'; seed c '\000a.b.c\000*.?'
  seed d '\000Holiday.JPEG\000*.jp*'; seed e '\000~tmp.jpg\000*' ;;
fuzz_scrambler)
  seed a '\010wrenfold/home/user/Samples/a.jpg|/home/user/Samples/b.png'
  seed b '\003keyGr\303\274\303\237e \346\227\245\346\234\254.png' ;;
fuzz_pictureloader)
  # First byte: 0 .jpg, 1 .png, 2 .gif, 3 .bmp (see the target).
  if command -v convert >/dev/null 2>&1; then
    i=0
    for ext in jpg png gif bmp; do
      tmp=$(mktemp --suffix=.$ext)
      if convert -size 12x8 gradient:red-blue "$tmp" 2>/dev/null && [ -s "$tmp" ]; then
        { printf "\\$(printf '%03o' $i)"; cat "$tmp"; } >"$dir/small.$ext"
      fi
      rm -f "$tmp"
      i=$((i + 1))
    done
  fi ;;
fuzz_jpegbands)
  if command -v convert >/dev/null 2>&1; then
    convert -size 40x24 gradient:red-blue "$dir/colour.jpg" 2>/dev/null || true
    convert -size 17x9 gradient:white-black -colorspace Gray "$dir/grey.jpg" 2>/dev/null || true
    convert -size 33x20 gradient:green-yellow -interlace JPEG "$dir/progressive.jpg" 2>/dev/null || true
  fi ;;
fuzz_picturecheck)
  if command -v convert >/dev/null 2>&1; then
    convert -size 21x13 plasma:fractal "$dir/plain.bmp" 2>/dev/null || true
    convert -size 21x13 plasma:fractal -colors 6 -compress RLE bmp3:"$dir/runs.bmp" 2>/dev/null || true
    convert -size 21x13 plasma:fractal bmp2:"$dir/old.bmp" 2>/dev/null || true
    convert -size 40x30 plasma:fractal "$dir/picture.gif" 2>/dev/null || true
  fi ;;
esac
