#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# RAW decoding benchmark: our RawDecoder against LibRaw's and dcraw's own tools,
# side by side on the same generated 24 MP DNG files.
#
#   bench/raw/run.sh [BUILD_DIR] [FILES]
#
# BUILD_DIR is a Release build configured with -DBRIVANTO_BENCH=ON
# (default: build-bench-raw next to the sources); FILES is how many DNGs
# to generate (default 8). Needs hyperfine, simple_dcraw, dcraw_emu (libraw-bin),
# dcraw and vips (libvips-tools).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build-bench-raw}
N=${2:-8}
BENCH=$BUILD/bench/raw/raw_bench
[ -x "$BENCH" ] || { echo "build raw_bench first: cmake -S $ROOT -B $BUILD -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIVANTO_BENCH=ON -DBRIVANTO_TESTS=OFF && ninja -C $BUILD raw_bench" >&2; exit 1; }
for tool in hyperfine simple_dcraw dcraw_emu dcraw vips python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/brivanto-rawbench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/out"

# A real photograph as the sensor's content when the larger sample folder is
# there (else a procedural picture).
PICTURE=$ROOT/../shared/corpus/exif-samples/jpg/Reconyx_HC500_Hyperfire.jpg
[ -f "$PICTURE" ] || PICTURE=

echo "== generating $N DNGs: 6000x4000 16-bit RGGB, embedded JPEG preview 1620x1080"
"$BENCH" make "$WORK" "$N" 6000 4000 1620 1080 $PICTURE
FILES=("$WORK"/bench-*.dng)
ONE=${FILES[0]}
ls -l "$ONE" | awk '{print "   file size:", $5, "bytes"}'
echo "   machine: $(nproc) cores; load: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "== embedded preview extraction"
echo "-- in process, per call, allocator set up as the program sets it (what the program pays per preview):"
"$BENCH" extract --rounds 50 "${FILES[@]}"
echo "-- the same with glibc's default allocator settings:"
BRIVANTO_DEFAULT_MALLOC=1 "$BENCH" extract --rounds 50 "${FILES[@]}"

# Whole processes, each writing its previews to files, so process start-up
# cancels out: per-file cost = (t(N files) - t(1 file)) / (N - 1).
extract_processes() {
  local label=$1; shift
  echo "-- whole processes writing their previews, $label:"
  hyperfine -N --warmup 3 --runs 40 --export-json "$WORK/extract.json" "$@" \
    "$BENCH extract --out $WORK/out $ONE" \
    "$BENCH extract --out $WORK/out ${FILES[*]}" \
    "simple_dcraw -e $ONE" \
    "simple_dcraw -e ${FILES[*]}" \
    "dcraw -e $ONE" \
    "dcraw -e ${FILES[*]}" >/dev/null
  python3 - "$WORK/extract.json" "$N" <<'EOF2'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
n = int(sys.argv[2])
names = ["ours (raw_bench extract)", "simple_dcraw -e", "dcraw -e"]
per = {}
for i, name in enumerate(names):
    one, many = runs[2 * i]["mean"], runs[2 * i + 1]["mean"]
    per[name] = (many - one) / (n - 1)
    print(f"   {name:26s} 1 file {one*1e3:7.2f} ms, {n} files {many*1e3:7.2f} ms, per file {per[name]*1e6:7.1f} us")
ours = per[names[0]]
for name in names[1:]:
    print(f"   ours / {name}: {ours / per[name]:.2f}x")
EOF2
}
# Rewriting a file written a moment ago makes ext4 wait for its writeback
# (replace-by-truncate), which every tool pays here; removing the outputs
# first shows the extraction work alone.
extract_processes "outputs removed before each run" --prepare "sh -c 'rm -f $WORK/*.thumb.jpg $WORK/out/*'"
extract_processes "outputs rewritten in place"

echo
echo "== development at 2048 (half-size), one file per process"
hyperfine -N --warmup 2 --runs 15 --export-json "$WORK/render.json" \
  "dcraw_emu -w -h $ONE" \
  "$BENCH render 2048 --out $WORK/out $ONE" \
  "sh -c 'dcraw_emu -w -h -Z - $ONE | vips thumbnail_source [descriptor=0] $WORK/out/vips.jpg[Q=90] 2048'" >/dev/null
python3 - "$WORK/render.json" <<'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
base = runs[0]["mean"]
labels = ["dcraw_emu -w -h (develop, write PPM)", "ours: RenderPreview(2048) -> JPEG q90",
          "dcraw_emu -w -h | vips thumbnail 2048 q90"]
for label, r in zip(labels, runs):
    print(f"   {label:44s} {r['mean']*1e3:7.1f} ms +- {r['stddev']*1e3:5.1f}  ({r['mean']/base:.2f}x dcraw_emu)")
print(f"   ours / pipeline: {runs[1]['mean']/runs[2]['mean']:.2f}x")
EOF
echo "-- where our render's time goes:"
"$BENCH" stages 2048 "${FILES[@]}"
"$BENCH" render 2048 --rounds 2 "${FILES[@]}"

echo
echo "== cancellation: time from cancelling the context to RenderPreview returning"
"$BENCH" cancel 2048 40 "$ONE"
"$BENCH" cancel 0 20 "$ONE"
