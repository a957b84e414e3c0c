#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The listing's bound methods against peer tools on the same files, side by side:
#   ListFiles on a folder of N frames (default 10,000; mixed sidecars / embedded XMP / none, thumbnails
#     already cached) against exiv2 -px reading the same marks;
#   ScanDateGroups on that folder against one directory read plus one stat per file (the floor);
#   GetImageMetadata over 1,000 of its JPEGs against exiv2 -g of the same keys in one process;
#   ExportFiles of E files of S MB (default 200 x 25) against cp of the same files.
# Files live on /dev/shm (page cache warm), so the figures are CPU and system-call cost.
#   bench/listing/run.sh [frames] [export files] [export MB]
# BUILD=<dir> picks the build folder (default build-bench-listing, Release).
set -euo pipefail

frames=${1:-10000}
export_files=${2:-200}
export_mb=${3:-25}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD:-$root/build-bench-listing}

cmake -S "$root" -B "$build" -G Ninja -DBRIVANTO_BENCH=ON -DBRIVANTO_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j2 listing_bench >/dev/null
bench=$build/bench/listing/listing_bench

base=/dev/shm
[ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/listingbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
dir=$work/frames
python3 "$root/bench/xmp/make_folder.py" "$dir" "$frames"
cat "$dir"/* >/dev/null

now_ns() { date +%s%N; }
best_ms() {
  local runs=$1
  shift
  local best=
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(now_ns)
    "$@" >/dev/null 2>&1 || true
    t1=$(now_ns)
    local ms=$(((t1 - t0) / 1000000))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
field() { sed -E "s/.*$1=([0-9.]+).*/\\1/" <<<"$2"; }

# Marks.
exiv2_marks() { find "$dir" -type f -print0 | xargs -0 exiv2 -px -K Xmp.xmp.Rating -K Xmp.xmp.Label; }
list_line=$("$bench" list --rounds 5 "$dir")
exiv2_marks_ms=$(best_ms 3 exiv2_marks)

# Days.
dates_line=$("$bench" dates --rounds 5 "$dir")
floor_line=$("$bench" dates-floor --rounds 5 "$dir")

# Photo metadata of 1,000 JPEGs.
keys=(-g Exif.Photo.PixelXDimension -g Exif.Photo.PixelYDimension -g Exif.Image.Make -g Exif.Image.Model
  -g Exif.Photo.LensMake -g Exif.Photo.LensModel -g Exif.Photo.ISOSpeedRatings -g Exif.Photo.ExposureTime
  -g Exif.Photo.FNumber -g Exif.Photo.FocalLength -g Exif.Photo.ExposureBiasValue -g Exif.Photo.DateTimeOriginal
  -g Exif.Image.DateTime -g Exif.Image.Orientation)
mapfile -t jpegs < <(cd "$dir" && ls | grep -iE '\.jpe?g$' | sort | head -n 1000 | sed "s|^|$dir/|")
meta_line=$("$bench" metadata --rounds 5 "$dir" 1000)
exiv2_meta_ms=$(best_ms 3 exiv2 -pv "${keys[@]}" "${jpegs[@]}")

# Export.
src=$work/export-src
mkdir -p "$src"
for i in $(seq -f "%04g" 1 "$export_files"); do
  head -c $((export_mb * 1024 * 1024)) /dev/urandom >"$src/IMG_$i.NEF"
done
mapfile -t raws < <(ls "$src"/*.NEF)
# Best of 3, each into a fresh destination; removing the last copy is not timed.
best_export_ms() {
  local best=
  for _ in 1 2 3; do
    rm -rf "$work/export-ours" "$work/export-cp"
    local t0 t1
    t0=$(now_ns)
    "$@" >/dev/null
    t1=$(now_ns)
    local ms=$(((t1 - t0) / 1000000))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
export_ours() { "$bench" export "$work/export-ours" "${raws[@]}"; }
export_cp() { mkdir -p "$work/export-cp" && cp "${raws[@]}" "$work/export-cp/"; }
ours_export_ms=$(best_export_ms export_ours)
cmp -s "$src/IMG_0001.NEF" "$work/export-ours/IMG_0001.NEF" || { echo "export copy differs" >&2; exit 1; }
cp_export_ms=$(best_export_ms export_cp)
rm -rf "$work/export-cp" "$work/export-ours"

echo "$list_line"
echo "$dates_line"
echo "$floor_line"
echo "$meta_line"
echo "load: $(uptime)"
awk -v n="$frames" -v list="$(field total_ms "$list_line")" -v ev="$exiv2_marks_ms" \
  -v dates="$(field total_ms "$dates_line")" -v fl="$(field total_ms "$floor_line")" \
  -v meta="$(field total_ms "$meta_line")" -v evm="$exiv2_meta_ms" -v ex="$ours_export_ms" -v cp="$cp_export_ms" \
  -v ef="$export_files" -v emb="$export_mb" 'BEGIN {
  printf "%-58s %10s %10s\n", "measure", "ours ms", "ours / peer"
  printf "%-58s %10.1f\n", "ListFiles, " n " frames", list
  printf "%-58s %10.1f %10.3f\n", "  peer: exiv2 -px -K Xmp.xmp.Rating -K Xmp.xmp.Label", ev, list / ev
  printf "%-58s %10.1f\n", "ScanDateGroups, " n " frames", dates
  printf "%-58s %10.1f %10.3f\n", "  floor: directory read + stat per file (one thread)", fl, dates / fl
  printf "%-58s %10.1f\n", "GetImageMetadata, 1000 JPEGs", meta
  printf "%-58s %10.1f %10.3f\n", "  peer: exiv2 -pv -g <14 keys> <1000 files>", evm, meta / evm
  printf "%-58s %10.1f\n", "ExportFiles, " ef " files of " emb " MB", ex
  printf "%-58s %10.1f %10.3f\n", "  peer: cp <files> <dest>", cp, ex / cp
}'
