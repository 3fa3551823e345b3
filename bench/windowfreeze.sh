#!/usr/bin/env bash
# How long the window leaves the user without an answer while it cuts one
# phone-sized photo (4032 x 3024) of each kind: JPEG, turned JPEG (EXIF
# orientation 6), PNG, GIF, BMP, HEIC and TIFF (read by Qt). A measurement
# run by hand, not a test: it prints figures and judges nothing.
#
#   bash bench/windowfreeze.sh [BUILD_DIR] [DISPLAY] [RUNS]   (defaults: build, :23, 3)
#
# The real window runs under its own Xvfb and openbox on DISPLAY. While
# "Start Splitting" runs (2 rows x 3 columns, BMP tiles, from the click to
# the "Done." box), bench/windowping.c asks the window every 25 ms whether it
# is alive (_NET_WM_PING, answered from the window's event loop) and records
# how long each answer takes: "longest" is the longest the window left a
# ping unanswered, "over 100" how many pings waited longer than 100 ms.
# "close" is the time from asking the window to close (WM_DELETE_WINDOW,
# as the close box does) 0.3 s into a run to the end of the process.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
display=${2:-:23}
runs=${3:-3}
app="$build/bin/tessarine"
[ -x "$app" ] || { echo "bench: $app is missing; build first" >&2; exit 1; }
for tool in Xvfb openbox xdotool convert heif-enc cc; do
  command -v $tool >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tessarine-freeze.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -o "$work/windowping" bench/windowping.c -lX11

Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
pids+=($!)
sleep 1
export DISPLAY=$display
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

echo "bench: making the pictures (4032 x 3024, seed 2026)"
convert -size 4032x3024 xc:white -seed 2026 \
  -sparse-color Bilinear '0,0 #c83c32 4031,0 #f0c040 0,3023 #3264c8 4031,3023 #40b070' \
  -attenuate 0.35 +noise Gaussian "$work/photo.png"
convert "$work/photo.png" -quality 90 "$work/photo.jpg"
python3 - "$work/photo.jpg" "$work/turned.jpg" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
tiff = b"MM\0*" + struct.pack(">IHHHIHHI", 8, 1, 0x0112, 3, 1, 6, 0, 0)
block = b"Exif\0\0" + tiff
open(sys.argv[2], "wb").write(data[:2] + b"\xff\xe1" + struct.pack(">H", len(block) + 2) + block + data[2:])
PY
convert "$work/photo.png" "$work/photo.gif"
convert "$work/photo.png" BMP3:"$work/photo.bmp"
convert "$work/photo.png" -compress lzw "$work/photo.tif"
heif-enc -q 60 -p preset=ultrafast "$work/photo.jpg" -o "$work/photo.heic" >/dev/null

# One window over a picture: the output folder stored, the sample list
# already recorded. Prints the window's id; the process id is in $work/pid.
start_window() {
  local picture=$1
  rm -rf "$work/out" "$work/xdg"
  mkdir -p "$work/out" "$work/xdg"
  printf '[Tessarine]\nText3=%s\nSnapshot=x\n' "$work/out" >"$work/xdg/Marlobeck.conf"
  XDG_CONFIG_HOME="$work/xdg" "$app" "$picture" >/dev/null 2>&1 &
  echo $! >"$work/pid"
  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$(cat "$work/pid")" --name '^Tessarine$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  sleep 0.5
  echo "$window"
}

press_start() {
  xdotool mousemove --window "$1" 268 445 click 1
}

boxes() {
  xdotool search --onlyvisible --pid "$(cat "$work/pid")" --name '^Tessarine$' 2>/dev/null | wc -l
}

stop_window() {
  local pid
  pid=$(cat "$work/pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# The longest unanswered ping of one run, and the pings over 100 ms.
measure() {
  local picture=$1 window
  window=$(start_window "$picture")
  "$work/windowping" "$window" 25 >"$work/ping.txt" &
  local pinger=$!
  sleep 0.3
  press_start "$window"
  for _ in $(seq 1200); do
    [ "$(boxes)" -ge 2 ] && break
    sleep 0.1
  done
  kill -INT "$pinger"
  wait "$pinger" || true
  stop_window
  awk '{print $6, $8}' "$work/ping.txt"
}

# Milliseconds from asking the window to close, 0.3 s into a run, to the
# end of its process; "-" when the run was over by then (the "Done." box is
# modal, and a close of the window under it waits for the box).
close_time() {
  local picture=$1 window pid
  window=$(start_window "$picture")
  pid=$(cat "$work/pid")
  press_start "$window"
  sleep 0.3
  if [ "$(boxes)" -ge 2 ]; then
    stop_window
    echo -
    return
  fi
  local begin
  begin=$(date +%s%N)
  "$work/windowping" --close "$window"
  # Ended: gone, or a zombie waiting for this script.
  while [ -e "/proc/$pid/stat" ] && [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ]; do
    [ $(( ($(date +%s%N) - begin) / 1000000 )) -gt 20000 ] && break
    sleep 0.005
  done
  local end
  end=$(date +%s%N)
  stop_window # after 20 s without an end
  echo $(( (end - begin) / 1000000 ))
}

printf '%-12s %12s %10s %10s\n' "picture" "longest ms" "over 100" "close ms"
for kind in "JPEG:photo.jpg" "turned JPEG:turned.jpg" "PNG:photo.png" "GIF:photo.gif" \
            "BMP:photo.bmp" "HEIC:photo.heic" "TIFF (Qt):photo.tif"; do
  name=${kind%%:*}
  file="$work/${kind#*:}"
  longest=0 over=0 close=0
  for _ in $(seq "$runs"); do
    read -r l o < <(measure "$file")
    [ "$l" -gt "$longest" ] && longest=$l
    over=$((over + o))
    c=$(close_time "$file")
    if [ "$c" = - ]; then
      [ "$close" = 0 ] && close=-
    elif [ "$close" = - ] || [ "$c" -gt "$close" ]; then
      close=$c
    fi
  done
  printf '%-12s %12s %10s %10s\n' "$name" "$longest" "$over" "$close"
done
echo "(longest and close: the worst of $runs runs; over 100: summed over the runs;"
echo " close -: every run was over 0.3 s after Start)"
