#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A rating save as the page makes it: SaveImageRating over the loopback
# bridge of a running `brivanto --browser`, one save after another on N
# frames (default 1,000; half with our sidecars, half with sidecars of other
# software), every save flushed to disk (file and folder). Beside it, exiv2
# setting the rating on copies of the same sidecars, one process per file.
# The folder is on disk (not tmpfs), so the flushes cost what they cost.
#   bench/bridge/run.sh [frames]
# BUILD=<dir> picks the build folder (default build-bench-bridge, Release).
set -euo pipefail

frames=${1:-1000}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD:-$root/build-bench-bridge}

cmake -S "$root" -B "$build" -G Ninja -DBRIVANTO_BENCH=ON -DBRIVANTO_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j2 brivanto save_bench >/dev/null

work=$(mktemp -d "$build/bridge-bench.XXXXXX")
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
python3 "$here/make_sidecars.py" "$work/ours" "$frames"
cp -r "$work/ours" "$work/exiv2"

token=bench$RANDOM$RANDOM
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
BRIVANTO_TOKEN="$token" "$build/src/brivanto" --browser --no-open --port 0 >"$work/out" 2>"$work/err" &
app=$!
for _ in $(seq 100); do grep -q '^Brivanto: ' "$work/out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -nE 's|^Brivanto: http://127.0.0.1:([0-9]+)/.*|\1|p' "$work/out")
[ -n "$port" ] || { echo "the program did not start: $(cat "$work/err")" >&2; exit 1; }

echo "load: $(uptime)"
echo "frames: $frames (half ours, half foreign), on $(df --output=fstype "$work" | tail -n 1)"
ping=$("$build/bench/bridge/save_bench" --ping "$port" "$token" 1 "$work"/ours/*.NEF)
echo "bridge alone (GetCopyXMP):                         $ping"
ours=$("$build/bench/bridge/save_bench" "$port" "$token" 3 "$work"/ours/*.NEF)
echo "ours  (SaveImageRating over the bridge, 3 rounds): $ours"
kill "$app"
wait "$app" 2>/dev/null || true
app=

python3 - "$work/exiv2" <<'PY'
import glob, statistics, subprocess, sys, time
files = sorted(glob.glob(sys.argv[1] + '/*.xmp'))
ms = []
for i, f in enumerate(files):
    t0 = time.perf_counter()
    subprocess.run(['exiv2', '-M', f'set Xmp.xmp.Rating {i % 6}', f], check=True)
    ms.append((time.perf_counter() - t0) * 1000)
ms.sort()
print(f"exiv2 (-M\"set Xmp.xmp.Rating N\", one process per file): saves={len(ms)} "
      f"median_ms={ms[len(ms) // 2]:.3f} p95_ms={ms[int(len(ms) * 0.95)]:.3f} mean_ms={statistics.mean(ms):.3f}")
PY
