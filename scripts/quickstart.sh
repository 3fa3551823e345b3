#!/usr/bin/env bash
# Installs what is needed, builds, and splits the shipped sample pictures
# headless with tessarine-split; prints where the tiles and pages are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
out="$PWD/out/samples"
mkdir -p "$out"
build/bin/tessarine-split --rows 2 --cols 3 --out "$out" build/bin/Samples/*
echo
echo "Tiles and pages of the samples are in $out:"
ls "$out"/*.htm
