#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# RAW histogram benchmark: our sensor-data histogram (open, unpack, count)
# against LibRaw's unprocessed_raw and dcraw -D -4 (both: open, unpack, write
# the raw samples out), whole processes on the same generated 24 MP DNGs,
# plus the in-process figures and LibRaw's unpack alone (the floor).
#
#   bench/raw/histogram.sh [BUILD_DIR] [FILES] [RUNS]
#
# BUILD_DIR holds bench/raw/raw_bench (a Release build configured with
# -DBRIVANTO_BENCH=ON; default build-bench-raw next to the sources). Needs
# unprocessed_raw (libraw-bin), dcraw and python3.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build-bench-raw}
N=${2:-4}
RUNS=${3:-10}
BENCH=$BUILD/bench/raw/raw_bench
[ -x "$BENCH" ] || { echo "build raw_bench first: cmake -S $ROOT -B $BUILD -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIVANTO_BENCH=ON -DBRIVANTO_TESTS=OFF && ninja -C $BUILD raw_bench" >&2; exit 1; }
for tool in unprocessed_raw dcraw python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/brivanto-histbench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

echo "== generating $N DNGs: 6000x4000 16-bit RGGB, no preview"
"$BENCH" make "$WORK" "$N" 6000 4000 0 0
FILES=("$WORK"/bench-*.dng)
echo "   machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "== in process"
"$BENCH" unpack --rounds "$RUNS" "${FILES[@]}"
"$BENCH" histogram --rounds "$RUNS" "${FILES[@]}"

echo
echo "== whole processes, one file each, median of $RUNS x $N"
python3 - "$RUNS" "$BENCH" "${FILES[@]}" <<'PY'
import os, statistics, subprocess, sys, time
runs, bench, files = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
null = open(os.devnull, "wb")
tools = {
    "ours: raw_bench histogram": lambda f: [bench, "histogram", f],
    "unprocessed_raw": lambda f: ["unprocessed_raw", f],
    "dcraw -D -4 -c > /dev/null": lambda f: ["dcraw", "-D", "-4", "-c", f],
}
times = {name: [] for name in tools}
for _ in range(runs):
    for f in files:
        # Interleaved, so a change of load hits every tool alike.
        for name, cmd in tools.items():
            t0 = time.perf_counter()
            subprocess.run(cmd(f), stdout=null, stderr=subprocess.DEVNULL, check=True)
            times[name].append(time.perf_counter() - t0)
med = {name: statistics.median(v) for name, v in times.items()}
ours = med["ours: raw_bench histogram"]
for name, m in med.items():
    print(f"   {name:30s} median {m*1e3:7.1f} ms  min {min(times[name])*1e3:7.1f} ms  ours/this {ours/m:.2f}x")
PY
for f in "${FILES[@]}"; do rm -f "${f%.dng}.pgm" "$f.pgm"; done
echo "   load after: $(cut -d' ' -f1-3 /proc/loadavg)"
