#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the decoder helpers cost: thumbnails of HEIC, TIFF and RAW files made
# in process and through a warm helper, the same files in the same run,
# alternating call by call.
#
#   bench/sandbox/run.sh [BUILD_DIR]      ROUNDS=N sets the calls per file and way (default 21)
#
# BUILD_DIR is a Release build configured with -DBRIVANTO_BENCH=ON
# -DBRIVANTO_TESTS=OFF (default: build-bench-sandbox next to the sources).
# Needs ImageMagick (convert) for the TIFF; heif-enc (libheif-examples) for
# the generated HEIC, which is left out without it.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build-bench-sandbox}
ROUNDS=${ROUNDS:-21}
BENCH=$BUILD/bench/sandbox/sandbox_bench
HELPER=$BUILD/src/brivanto-decoder
[ -x "$BENCH" ] && [ -x "$HELPER" ] || { echo "build first: cmake -S $ROOT -B $BUILD -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIVANTO_BENCH=ON -DBRIVANTO_TESTS=OFF && ninja -C $BUILD sandbox_bench brivanto-decoder" >&2; exit 1; }
command -v convert >/dev/null || { echo "missing convert (imagemagick)" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/brivanto-sandboxbench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

CORPUS=$ROOT/../shared/corpus/exif-samples
[ -d "$CORPUS" ] || CORPUS=$ROOT/tests/samples/exif-samples
PICTURE=$CORPUS/jpg/orientation/landscape_1.jpg
[ -f "$PICTURE" ] || PICTURE=$ROOT/tests/samples/exif-samples/jpg/orientation/landscape_1.jpg

echo "== generating files"
# RAW: a 24 MP DNG with a 1620x1080 embedded preview, as cameras write them.
"$BENCH" make-dng "$WORK/raw-24mp.dng" 6000 4000 1620 1080
convert "$PICTURE" -resize '6000x4000!' -depth 8 -compress lzw "$WORK/tiff-24mp-lzw.tif"
cp "$CORPUS/heic/IMG_5195.HEIC" "$WORK/iphone11.heic"
if command -v heif-enc >/dev/null; then
  convert "$PICTURE" -resize '4032x3024!' "$WORK/pic12.png"
  heif-enc -q 80 "$WORK/pic12.png" -o "$WORK/generated-12mp.heic" >/dev/null
  rm -f "$WORK/pic12.png"
fi
ls -l "$WORK"/* | awk '{printf "   %-60s %10d bytes\n", $9, $5}'
echo "   machine: $(nproc) cores; load at start: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "== thumbnails, median of $ROUNDS calls each way"
"$BENCH" thumbs "$HELPER" "$ROUNDS" "$WORK"/*.heic "$WORK"/*.tif "$WORK"/*.dng
echo "   load at end: $(cut -d' ' -f1-3 /proc/loadavg)"
