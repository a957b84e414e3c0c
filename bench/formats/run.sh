#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# PNG/TIFF/HEIF rendering benchmark: our thumbnail (256 wide, q75) and viewer
# image (2048, q90) against heif-convert and vipsthumbnail on the same files,
# one file per process.
#
#   bench/formats/run.sh [BUILD_DIR]      RUNS=N sets the runs per command (default 10)
#
# BUILD_DIR is a Release build configured with -DBRIVANTO_BENCH=ON (default:
# build-bench-formats next to the sources). Needs hyperfine, heif-enc and
# heif-convert (libheif-examples), vipsthumbnail (libvips-tools), ImageMagick
# and python3; CI installs none of the benchmark-only tools:
#   apt-get install hyperfine libvips-tools libheif-examples imagemagick
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build-bench-formats}
RUNS=${RUNS:-10}
BENCH=$BUILD/bench/formats/formats_bench
[ -x "$BENCH" ] || { echo "build formats_bench first: cmake -S $ROOT -B $BUILD -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIVANTO_BENCH=ON -DBRIVANTO_TESTS=OFF && ninja -C $BUILD formats_bench" >&2; exit 1; }
for tool in hyperfine heif-enc heif-convert vipsthumbnail convert python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/brivanto-formatsbench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
OUT=$WORK/out
mkdir -p "$OUT"

# A real photograph, scaled up, as the content; the phone pictures of the
# samples as they are (tiled 12 MP HEIC, one with a 240x320 thumbnail). The
# larger sample folder beside the clone has both phones; the kept samples
# have the iPhone 11 picture only.
CORPUS=$ROOT/../shared/corpus/exif-samples
[ -d "$CORPUS" ] || CORPUS=$ROOT/tests/samples/exif-samples
PICTURE=$CORPUS/jpg/Reconyx_HC500_Hyperfire.jpg
[ -f "$PICTURE" ] || PICTURE=$CORPUS/jpg/orientation/landscape_1.jpg

echo "== generating files"
convert "$PICTURE" -resize '4032x3024!' "$WORK/pic12.png"
heif-enc -q 80 "$WORK/pic12.png" -o "$WORK/generated-12mp.heic" >/dev/null
convert "$PICTURE" -resize '6000x4000!' -depth 8 "$WORK/pic24.ppm"
convert "$WORK/pic24.ppm" -compress none "$WORK/generated-24mp.tif"
convert "$WORK/pic24.ppm" -compress lzw "$WORK/generated-24mp-lzw.tif"
if [ -f "$CORPUS/heic/mobile/iphone_13_pro_max.HEIC" ]; then cp "$CORPUS/heic/mobile/iphone_13_pro_max.HEIC" "$WORK/iphone13.heic"; fi
cp "$CORPUS/heic/IMG_5195.HEIC" "$WORK/iphone11.heic"
rm -f "$WORK/pic12.png" "$WORK/pic24.ppm"
ls -l "$WORK"/*.heic "$WORK"/*.tif | awk '{printf "   %-60s %10d bytes\n", $9, $5}'
echo "   machine: $(nproc) cores; load at start: $(cut -d' ' -f1-3 /proc/loadavg)"

# Wall time and CPU time (user + system) per run: on a shared machine the
# CPU time is the steadier figure; the ratio to the fastest peer is given for both.
summary() {
  python3 - "$1" "$2" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
labels = sys.argv[2].split("|")
cpu = lambda r: r["user"] + r["system"]
for label, r in zip(labels, runs):
    print(f"   {label:38s} wall {r['mean']*1e3:8.1f} ms +- {r['stddev']*1e3:6.1f}   cpu {cpu(r)*1e3:8.1f} ms")
ours, peers = runs[0], runs[1:]
wall = min(peers, key=lambda r: r["mean"])
best = min(peers, key=cpu)
print(f"   ours / fastest peer: wall {ours['mean'] / wall['mean']:.2f}x ({labels[runs.index(wall)]}), "
      f"cpu {cpu(ours) / cpu(best):.2f}x ({labels[runs.index(best)]})")
PY
}

bench_thumb() {
  local f=$1 name
  name=$(basename "$f")
  echo
  echo "== thumbnail of $name (256 wide, q75)"
  if [[ $f == *.heic ]]; then
    hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$WORK/t.json" \
      "$BENCH thumb --out $OUT $f" \
      "vipsthumbnail $f --size 256x -o $OUT/%s.jpg[Q=75]" \
      "heif-convert -q 75 $f $OUT/hc.jpg" >/dev/null
    summary "$WORK/t.json" "ours (formats_bench thumb)|vipsthumbnail --size 256x|heif-convert (full-size JPEG)"
  else
    hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$WORK/t.json" \
      "$BENCH thumb --out $OUT $f" \
      "vipsthumbnail $f --size 256x -o $OUT/%s.jpg[Q=75]" >/dev/null
    summary "$WORK/t.json" "ours (formats_bench thumb)|vipsthumbnail --size 256x"
  fi
}

bench_viewer() {
  local f=$1 name
  name=$(basename "$f")
  echo
  echo "== viewer image of $name (2048 on the longer side, q90)"
  hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$WORK/v.json" \
    "$BENCH viewer --out $OUT $f" \
    "vipsthumbnail $f --size 2048 -o $OUT/%s.jpg[Q=90]" >/dev/null
  summary "$WORK/v.json" "ours (formats_bench viewer)|vipsthumbnail --size 2048"
}

for f in "$WORK/generated-12mp.heic" "$WORK/iphone13.heic" "$WORK/iphone11.heic" \
  "$WORK/generated-24mp.tif" "$WORK/generated-24mp-lzw.tif"; do
  if [ -f "$f" ]; then bench_thumb "$f"; fi
done
for f in "$WORK/generated-12mp.heic" "$WORK/generated-24mp-lzw.tif"; do
  bench_viewer "$f"
done

echo
echo "== in process, median of 5 calls (no process start-up)"
"$BENCH" thumb --rounds 5 "$WORK"/*.heic "$WORK"/*.tif
echo "   load at end: $(cut -d' ' -f1-3 /proc/loadavg)"
