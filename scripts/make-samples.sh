#!/usr/bin/env bash
# Renders the sample pictures in Samples/ with ImageMagick. Every picture is
# drawn from scratch here, so the same files come out on every run.
#
# Each picture has a smooth four-corner colour blend, a labelled grid of
# regions that does not line up with the tile grid, a circle and two
# diagonals over the whole picture: a tile that is missing, swapped or
# shifted by even a pixel breaks a line or a label where the page joins the
# tiles again.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-Samples}
mkdir -p "$out"
font=/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf
[ -f "$font" ] || { echo "make-samples: $font is missing (package fonts-liberation2)" >&2; exit 1; }

# render WIDTH HEIGHT LABEL_COLS LABEL_ROWS CORNER1 CORNER2 CORNER3 CORNER4 TITLE [FORMAT:]FILE
#        [further convert options]
render() {
  local w=$1 h=$2 lc=$3 lr=$4 c1=$5 c2=$6 c3=$7 c4=$8 title=$9 file=${10}
  shift 10
  local prefix=""
  [[ $file == *:* ]] && prefix="${file%%:*}:"
  local draw=() x y i j cx cy r
  local pt=$(( (w / lc < h / lr ? w / lc : h / lr) / 3 ))
  for ((i = 1; i < lc; i++)); do x=$(( i * w / lc )); draw+=(-draw "line $x,0 $x,$h"); done
  for ((j = 1; j < lr; j++)); do y=$(( j * h / lr )); draw+=(-draw "line 0,$y $w,$y"); done
  cx=$(( w / 2 )); cy=$(( h / 2 )); r=$(( (w < h ? w : h) * 2 / 5 ))
  draw+=(-draw "line 0,0 $((w - 1)),$((h - 1))" -draw "line $((w - 1)),0 0,$((h - 1))")
  draw+=(-fill none -draw "circle $cx,$cy $((cx + r)),$cy" -draw "rectangle 0,0 $((w - 1)),$((h - 1))")
  local labels=()
  local letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ
  for ((j = 0; j < lr; j++)); do
    for ((i = 0; i < lc; i++)); do
      x=$(( i * w / lc + w / lc / 2 - w / 2 )); y=$(( j * h / lr + h / lr / 2 - h / 2 ))
      labels+=(-annotate "+$x+$y" "${letters:j:1}$((i + 1))")
    done
  done
  convert -size "${w}x${h}" xc:white \
    -sparse-color Bilinear "0,0 $c1 $((w - 1)),0 $c2 0,$((h - 1)) $c3 $((w - 1)),$((h - 1)) $c4" \
    -stroke '#202020' -strokewidth $(( w > 2000 ? 5 : 2 )) "${draw[@]}" \
    -stroke none -fill '#ffffffd0' -font "$font" -pointsize "$pt" -gravity center "${labels[@]}" \
    -fill '#101010' -pointsize $(( pt / 2 > 10 ? pt / 2 : 10 )) -gravity south -annotate +0+$(( pt / 4 )) "$title" \
    -gravity northwest -alpha off "$@" "${prefix}$out/${file#*:}"
  echo "make-samples: $out/${file#*:} ($w x $h)"
}

# Several megapixels, JPEG.
render 3000 2000 8 5 '#d43a2f' '#f2c12e' '#2e6fd4' '#3cb371' 'Tessarine sample: 3000 x 2000' \
  harbour-grid.jpg -strip -sampling-factor 2x2 -quality 82
# A size that 2 x 3 does not divide (1001 / 3 and 667 / 2 leave pixels over), PNG.
render 1001 667 6 4 '#5b2a86' '#f26b38' '#1fa2a6' '#f7e967' 'Tessarine sample: 1001 x 667' \
  PNG24:odd-size-map.png -strip -alpha off -depth 8 -define png:exclude-chunks=date,time
# A palette picture, GIF.
render 480 360 4 3 '#ff4040' '#40ff40' '#4040ff' '#ffff40' 'GIF 480 x 360' \
  palette-board.gif -strip +dither -colors 64
# A small 24-bit Windows bitmap.
render 360 240 3 2 '#000080' '#00a0a0' '#a000a0' '#f0f0f0' 'BMP 360 x 240' \
  BMP3:little-tiles.bmp -strip -type TrueColor
