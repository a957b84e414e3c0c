#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reading rating and label for a folder of frames (default 10,000): ours (the
# listing's code path) against exiv2 and exiftool over the same folder, and
# the floor of reading the first 64 KiB of every file. Warm cache, tmpfs.
#   bench/xmp/run.sh [frames]
# BUILD=<dir> picks the build folder (default build-bench-xmp, Release).
set -euo pipefail

frames=${1:-10000}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD:-$root/build-bench-xmp}

cmake -S "$root" -B "$build" -G Ninja -DBRIVANTO_BENCH=ON -DBRIVANTO_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j2 xmp_bench >/dev/null
bench=$build/bench/xmp/xmp_bench

base=/dev/shm
[ -w "$base" ] || base=${TMPDIR:-/tmp}
dir=$(mktemp -d "$base/xmpbench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
python3 "$here/make_folder.py" "$dir" "$frames"
cat "$dir"/* >/dev/null  # warm

now_ns() { date +%s%N; }
# Best of N runs of a command, in milliseconds.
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

exiv2_all() { find "$dir" -type f -print0 | xargs -0 exiv2 -px -K Xmp.xmp.Rating -K Xmp.xmp.Label; }
exiftool_all() { exiftool -fast2 -XMP:Rating -XMP:Label "$dir"; }

ours_line=$("$bench" --rounds 5 "$dir")
floor_line=$("$bench" --floor --rounds 5 "$dir")
ours_ms=$(sed -E 's/.*total_ms=([0-9.]+).*/\1/' <<<"$ours_line")
floor_ms=$(sed -E 's/.*total_ms=([0-9.]+).*/\1/' <<<"$floor_line")
files=$(sed -E 's/.*files=([0-9]+).*/\1/' <<<"$ours_line")
exiv2_ms=$(best_ms 3 exiv2_all)
exiftool_ms=$(best_ms 1 exiftool_all)

echo "$ours_line"
echo "$floor_line"
awk -v n="$frames" -v files="$files" -v ours="$ours_ms" -v fl="$floor_ms" -v ev="$exiv2_ms" -v et="$exiftool_ms" 'BEGIN {
  printf "%-44s %10s %12s %10s\n", "reader (" n " frames, " files " files)", "total ms", "us/frame", "ours / it"
  printf "%-44s %10.1f %12.2f %10s\n", "ours: collectImageEntries + GetImageMetadata", ours, ours * 1000 / n, "1.00"
  printf "%-44s %10.1f %12.2f %10.3f\n", "floor: first 64 KiB of every file", fl, fl * 1000 / n, ours / fl
  printf "%-44s %10.1f %12.2f %10.3f\n", "exiv2 -px -K Xmp.xmp.Rating -K Xmp.xmp.Label", ev, ev * 1000 / n, ours / ev
  printf "%-44s %10.1f %12.2f %10.4f\n", "exiftool -fast2 -XMP:Rating -XMP:Label", et, et * 1000 / n, ours / et
}'
