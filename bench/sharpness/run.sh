#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sharpness scoring: its cost beside thumbnail generation and beside the
# OpenCV reference (variance of the Laplacian of IMREAD_REDUCED_GRAYSCALE_8),
# and how well the two orders of the same files agree (Spearman's rho).
#
#   bench/sharpness/run.sh [BUILD_DIR] [FILES]
#
# BUILD_DIR: a Release build configured with -DBRIVANTO_BENCH=ON
# -DBRIVANTO_TESTS=OFF (default build-bench next to the sources), with the
# target sharp_bench built. FILES: how many sample photographs (default 6);
# each becomes a 24 MP JPEG, sharp and blurred (Gaussian sigma 1.5 and 4 at
# full size). Needs ImageMagick and python3-opencv (for this benchmark only).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build-bench}
N=${2:-6}
BENCH=$BUILD/bench/sharpness/sharp_bench
[ -x "$BENCH" ] || { echo "build first: cmake -S $ROOT -B $BUILD -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIVANTO_BENCH=ON -DBRIVANTO_TESTS=OFF && ninja -C $BUILD sharp_bench" >&2; exit 1; }
command -v convert >/dev/null || { echo "missing ImageMagick" >&2; exit 1; }
# Debian's interpreter, where python3-opencv installs cv2 (a python3 of one's own may come first on PATH).
PYTHON=${PYTHON:-/usr/bin/python3}
"$PYTHON" -c 'import cv2' 2>/dev/null || { echo "missing python3-opencv for $PYTHON" >&2; exit 1; }

WORK=$(mktemp -d /dev/shm/brivanto-sharpbench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export TMPDIR=$WORK XDG_CACHE_HOME=$WORK/cache
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"

CORPUS=$ROOT/../shared/corpus/exif-samples/jpg
[ -d "$CORPUS" ] || CORPUS=$ROOT/tests/samples/exif-samples/jpg
mapfile -t SOURCES < <(ls "$CORPUS"/*.jpg 2>/dev/null | head -n "$N")
[ "${#SOURCES[@]}" -gt 0 ] || { echo "no sample photographs in $CORPUS" >&2; exit 1; }

mkdir -p "$WORK/photos"
i=0
for src in "${SOURCES[@]}"; do
  base=$WORK/photos/p$(printf %02d $i)
  convert "$src" -resize '6000x4000!' -attenuate 0.3 +noise Gaussian -quality 95 -strip "$base-0sharp.jpg"
  convert "$base-0sharp.jpg" -blur 0x1.5 -quality 95 "$base-1blur.jpg"
  convert "$base-0sharp.jpg" -blur 0x4 -quality 95 "$base-2blur.jpg"
  i=$((i + 1))
done
FILES=("$WORK"/photos/*.jpg)
echo "== ${#FILES[@]} JPEGs, 6000x4000, quality 95, no EXIF thumbnail"

"$BENCH" --rounds 3 "${FILES[@]}" | tee "$WORK/ours.txt"
"$PYTHON" "$ROOT/bench/sharpness/reference.py" 3 "${FILES[@]}" | tee "$WORK/ref.txt"

python3 "$ROOT/bench/sharpness/compare.py" "$WORK/ours.txt" "$WORK/ref.txt"

# The sample photographs as they are (sizes and subjects differ; no bursts):
# does our order agree with the reference's? Only pictures of at least 1000
# px on the longer side: most of the sample files are EXIF specimens of a
# few dozen pixels, which both measures read at 1/8 as a handful of pixels.
mapfile -t CORPUS_FILES < <(find "$CORPUS" -type f -iname '*.jpg' -print0 | sort -z |
  xargs -0 identify -format '%w %h %i\n' 2>/dev/null | awk '($1 >= 1000 || $2 >= 1000) { $1 = $2 = ""; sub(/^  /, ""); print }' | sort -u)
echo "== the ${#CORPUS_FILES[@]} sample photographs of at least 1000 px, as they are"
"$BENCH" --rounds 1 "${CORPUS_FILES[@]}" >"$WORK/ours-corpus.txt"
"$PYTHON" "$ROOT/bench/sharpness/reference.py" 1 "${CORPUS_FILES[@]}" >"$WORK/ref-corpus.txt"
python3 "$ROOT/bench/sharpness/compare.py" "$WORK/ours-corpus.txt" "$WORK/ref-corpus.txt" | grep spearman
