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

python3 - "$WORK/ours.txt" "$WORK/ref.txt" <<'PY'
import re, sys
def read(path, key):
    out = {}
    for line in open(path):
        m = re.match(r"file=(\S+) score=(\S+)", line)
        if m: out[m[1]] = float(m[2])
    return out
def summary(path, key):
    for line in open(path):
        m = re.search(key + r"=(\S+)", line)
        if line.startswith("files=") and m: return float(m[1])
ours, ref = read(sys.argv[1], ""), read(sys.argv[2], "")
files = sorted(ours)
def ranks(v):
    order = sorted(range(len(v)), key=lambda i: v[i])
    r = [0] * len(v)
    for k, i in enumerate(order): r[i] = k
    return r
a, b = ranks([ours[f] for f in files]), ranks([ref[f] for f in files])
n = len(files)
rho = 1 - 6 * sum((x - y) ** 2 for x, y in zip(a, b)) / (n * (n * n - 1))
thumb = summary(sys.argv[1], "thumb_ms_per_file")
score = summary(sys.argv[1], "score_ms_per_file")
measure = summary(sys.argv[1], "measure_ms_per_file")
refms = summary(sys.argv[2], "ms_per_file")
print(f"spearman_rho={rho:.3f} over {n} files")
print(f"measure on the thumbnail's decode: {measure:.3f} ms = {100 * measure / thumb:.1f} % of a thumbnail ({thumb:.2f} ms)")
print(f"score from the file's bytes (own 1/8 decode): {score:.2f} ms = {score / refms:.2f} x the OpenCV reference ({refms:.2f} ms)")
PY
