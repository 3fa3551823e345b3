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
  fi
  # HEIC and AVIF pictures that decode (libheif's encoder wants 8-bit PNG
  # input), under the extension .dat: the loader goes by the file's bytes.
  if command -v convert >/dev/null 2>&1 && command -v heif-enc >/dev/null 2>&1; then
    tmp=$(mktemp -d)
    convert -size 24x16 plasma:fractal -depth 8 PNG24:"$tmp/rgb.png" 2>/dev/null || true
    convert -size 13x9 gradient:red-blue -depth 8 PNG24:"$tmp/odd.png" 2>/dev/null || true
    convert -size 16x16 gradient:red-blue -alpha set -channel A -evaluate set 50% -depth 8 \
      PNG32:"$tmp/alpha.png" 2>/dev/null || true
    for src in rgb odd alpha; do
      [ -s "$tmp/$src.png" ] || continue
      heif-enc -q 40 "$tmp/$src.png" -o "$tmp/$src.heic" >/dev/null 2>&1 || true
      heif-enc -A -q 40 "$tmp/$src.png" -o "$tmp/$src.avif" >/dev/null 2>&1 || true
      for kind in heic avif; do
        [ -s "$tmp/$src.$kind" ] && { printf '\006'; cat "$tmp/$src.$kind"; } >"$dir/$src.$kind"
      done
    done
    rm -rf "$tmp"
  fi ;;
fuzz_jpegbands)
  if command -v convert >/dev/null 2>&1; then
    convert -size 40x24 gradient:red-blue "$dir/colour.jpg" 2>/dev/null || true
    convert -size 17x9 gradient:white-black -colorspace Gray "$dir/grey.jpg" 2>/dev/null || true
    convert -size 33x20 gradient:green-yellow -interlace JPEG "$dir/progressive.jpg" 2>/dev/null || true
    # A picture stored turned: an EXIF block (orientation 2 to 8) right after
    # the start of the file.
    convert -size 40x24 plasma:fractal "$dir/plasma.jpg" 2>/dev/null || true
    if [ -s "$dir/plasma.jpg" ]; then
      for o in 2 3 4 5 6 7 8; do
        { head -c 2 "$dir/plasma.jpg"
          printf '\377\341\000\042Exif\000\000II*\000\010\000\000\000\001\000\022\001\003\000'
          printf "\\001\\000\\000\\000\\$(printf '%03o' "$o")\\000\\000\\000\\000\\000\\000\\000"
          tail -c +3 "$dir/plasma.jpg"; } >"$dir/turned-$o.jpg"
      done
    fi
  fi ;;
fuzz_pngquick)
  # 8-bit RGB pictures that are not interlaced, without their signature (the
  # target puts it back): each row filter alone and mixed, the data in one
  # IDAT chunk or in several.
  if command -v convert >/dev/null 2>&1; then
    tmp=$(mktemp -d)
    for filter in 0 1 2 3 4 5; do
      convert -size 21x13 plasma:fractal -depth 8 -quality 9$filter PNG24:"$tmp/f$filter.png" \
        2>/dev/null && tail -c +9 "$tmp/f$filter.png" >"$dir/filter$filter"
    done
    rm -rf "$tmp"
  fi
  if command -v python3 >/dev/null 2>&1; then
    python3 - "$dir/chunks" <<'PY'
import struct, sys, zlib
width, height = 17, 11
raw = bytearray()
for y in range(height):
    raw.append(y % 5)  # every filter, row by row
    raw += bytes((x * 7 + y * 13 + c * 50) & 255 for x in range(width) for c in range(3))
data = zlib.compress(bytes(raw), 9)
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
out = chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
for at in range(0, len(data), 40):
    out += chunk(b"IDAT", data[at:at + 40])
open(sys.argv[1], "wb").write(out + chunk(b"IEND", b""))
PY
  fi ;;
fuzz_picturecheck)
  if command -v convert >/dev/null 2>&1; then
    convert -size 21x13 plasma:fractal "$dir/plain.bmp" 2>/dev/null || true
    convert -size 21x13 plasma:fractal -colors 6 -compress RLE bmp3:"$dir/runs.bmp" 2>/dev/null || true
    convert -size 21x13 plasma:fractal bmp2:"$dir/old.bmp" 2>/dev/null || true
    convert -size 40x30 plasma:fractal "$dir/picture.gif" 2>/dev/null || true
  fi ;;
esac
