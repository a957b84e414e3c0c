#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Thumbnails and the image server against peer tools, side by side on the
# same files:
#   1. 256-px thumbnails of 24 MP JPEGs without an EXIF thumbnail: ours
#      (one and two threads) against djpeg -scale 1/8 (the decode floor),
#      vipsthumbnail and ImageMagick's mogrify;
#   2. cached thumbnails over HTTP on loopback: our server against nginx
#      serving the same cache files with the same headers (wrk);
#   3. the RAW viewer step: a viewer request for a DNG with a full-size
#      embedded preview, sent from where it lies in the file, against
#      dcraw -e (with curl's own start-up counted, and without: curl's
#      time_total, from its connect to the last byte).
#
#   bench/thumbs/run.sh [BUILD_DIR] [FILES]
#   BENCH_PARTS="1" bench/thumbs/run.sh ...   runs only the parts named
#
# BUILD_DIR: a Release build configured with -DBRIVANTO_BENCH=ON
# -DBRIVANTO_TESTS=OFF (default build-bench next to the sources), with the
# targets brivanto and thumb_bench built. FILES: how many photographs
# (default 8). Needs djpeg (libjpeg-turbo-progs), vipsthumbnail
# (libvips-tools), ImageMagick, nginx (nginx-light), wrk, dcraw, curl, python3.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build-bench}
N=${2:-8}
BENCH=$BUILD/bench/thumbs/thumb_bench
PROGRAM=$BUILD/src/brivanto
PARTS=${BENCH_PARTS:-1 2 3}
part() { [[ " $PARTS " == *" $1 "* ]]; }
needed=("$BENCH")
if part 2 || part 3; then needed+=("$PROGRAM"); fi
for f in "${needed[@]}"; do
  [ -x "$f" ] || { echo "build first: cmake -S $ROOT -B $BUILD -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIVANTO_BENCH=ON -DBRIVANTO_TESTS=OFF && ninja -C $BUILD brivanto thumb_bench" >&2; exit 1; }
done
for tool in djpeg vipsthumbnail convert mogrify nginx wrk dcraw curl python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

WORK=$(mktemp -d /dev/shm/brivanto-thumbbench-XXXXXX)
SERVER_PID= NGINX_PID=
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null
  [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
export TMPDIR=$WORK
load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"; }

# The larger sample folder's camera pictures when it is there, else the kept ones.
CORPUS=$ROOT/../shared/corpus/exif-samples/jpg
[ -d "$CORPUS" ] || CORPUS=$ROOT/tests/samples/exif-samples/jpg
mapfile -t SOURCES < <(ls "$CORPUS"/*.jpg 2>/dev/null | head -n "$N")
[ "${#SOURCES[@]}" -gt 0 ] || { echo "no sample photographs in $CORPUS" >&2; exit 1; }

echo "== $N photographs: 6000x4000, quality 95, no EXIF thumbnail (made from the sample corpus)"
mkdir -p "$WORK/photos" "$WORK/out"
i=0
for src in "${SOURCES[@]}"; do
  convert "$src" -resize '6000x4000!' -attenuate 0.4 +noise Gaussian -quality 95 -strip \
    "$WORK/photos/photo-$(printf %02d $i).jpg"
  i=$((i + 1))
done
PHOTOS=("$WORK"/photos/*.jpg)
du -b "${PHOTOS[@]}" | awk '{s += $1} END {printf "   mean size %.1f MB\n", s / NR / 1e6}'
load

if part 1; then
echo
echo "== 1. thumbnails, ms per file (best of 3 rounds, all files per round)"
python3 - "$BENCH" "$WORK/out" "${PHOTOS[@]}" <<'PY'
import subprocess, sys, time, re
bench, out, photos = sys.argv[1], sys.argv[2], sys.argv[3:]
n = len(photos)
def timed(cmds, rounds=3):
    best = 1e9
    for _ in range(rounds):
        t = time.perf_counter()
        for c in cmds:
            subprocess.run(c, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        best = min(best, time.perf_counter() - t)
    return best * 1e3 / n
def ours(threads):
    o = subprocess.run([bench, "thumbs", "--threads", str(threads), "--rounds", "3", *photos],
                       check=True, capture_output=True, text=True).stdout
    return float(re.search(r"ms_per_file=([\d.]+)", o).group(1))
floor = timed([["sh", "-c", f"djpeg -scale 1/8 '{p}' > /dev/null"] for p in photos])
rows = [
    ("djpeg -scale 1/8 > /dev/null (floor)", floor),
    ("ours, 1 thread (thumb_bench thumbs --threads 1)", ours(1)),
    ("vipsthumbnail -s 256 (Q=75)", timed([["vipsthumbnail", p, "-s", "256", "-o", f"{out}/%s.jpg[Q=75]"] for p in photos])),
    ("mogrify -define jpeg:size=512x342 -thumbnail 256x", timed([["mogrify", "-path", out, "-define", "jpeg:size=512x342", "-thumbnail", "256x", "-quality", "75", p] for p in photos])),
]
for name, ms in rows:
    print(f"   {name:52s} {ms:8.1f} ms/file  {ms / floor:5.2f}x floor")
one = rows[1][1]
two = ours(2)
print(f"   ours, 2 threads: {two:.1f} ms/file wall, {one / two:.2f}x the single-threaded throughput")
PY
load
fi

if part 2 || part 3; then
echo
echo "== 2. cached thumbnails over HTTP (wrk, 2 threads, 16 connections, 10 s)"
TOKEN=benchtoken
PORT=$((20000 + RANDOM % 20000))
NPORT=$((PORT + 1))
export XDG_CACHE_HOME=$WORK/cache
BRIVANTO_TOKEN="$TOKEN" "$PROGRAM" --browser --no-open --port "$PORT" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$PORT/" 2>/dev/null && break; sleep 0.1; done
urlencode() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe="/"))' "$1"; }
: >"$WORK/ours.txt"
for p in "${PHOTOS[@]}"; do
  u="/thumb/$(urlencode "$p")"
  curl -sf -o /dev/null -H "X-Brivanto-Token: $TOKEN" "http://127.0.0.1:$PORT$u"
  echo "$u" >>"$WORK/ours.txt"
done
(cd "$XDG_CACHE_HOME/brivanto/thumbs" && find . -name '*.jpg' | sed 's|^\.|/thumbs|') >"$WORK/nginx.txt"
mkdir -p "$WORK/nginx"
cat >"$WORK/nginx/nginx.conf" <<NGINX
daemon off;
worker_processes 2;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx;
  server {
    listen 127.0.0.1:$NPORT;
    location /thumbs/ {
      root $XDG_CACHE_HOME/brivanto;
      types { }
      default_type image/jpeg;
      add_header Cache-Control "max-age=31536000, immutable";
      add_header X-Content-Type-Options nosniff;
    }
  }
}
NGINX
nginx -c "$WORK/nginx/nginx.conf" &
NGINX_PID=$!
sleep 0.5
cat >"$WORK/paths.lua" <<'LUA'
local paths, i = {}, 0
init = function(args)
  for line in io.lines(args[1]) do paths[#paths + 1] = line end
end
request = function()
  i = i % #paths + 1
  return wrk.format("GET", paths[i], wrk.headers)
end
LUA
run_wrk() {
  wrk -t2 -c16 -d10s -s "$WORK/paths.lua" "$@" | awk '/Requests\/sec|Latency/ {print "   " $0}'
}
if part 2; then
echo "-- ours (/thumb/<path>, token header):"
run_wrk -H "X-Brivanto-Token: $TOKEN" "http://127.0.0.1:$PORT" -- "$WORK/ours.txt"
echo "-- nginx (the same cache files):"
run_wrk "http://127.0.0.1:$NPORT" -- "$WORK/nginx.txt"
load
fi

if part 3; then
echo
echo "== 3. RAW viewer step: DNG 6000x4000 with a 6000x4000 embedded JPEG preview"
"$BENCH" dng "$WORK" 4 6000 4000 6000 4000 "${SOURCES[0]}"
python3 - "$PORT" "$TOKEN" "$WORK"/bench-*.dng <<'PY'
import subprocess, sys, time, urllib.parse
port, token, files = sys.argv[1], sys.argv[2], sys.argv[3:]
def best(cmd, rounds=10):
    b = 1e9
    for _ in range(rounds):
        t = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        b = min(b, time.perf_counter() - t)
    return b * 1e3
def request(cmd, rounds=10):
    return min(float(subprocess.run(cmd, check=True, capture_output=True, text=True).stdout)
               for _ in range(rounds)) * 1e3
ours, inner, dcraw = [], [], []
for f in files:
    url = f"http://127.0.0.1:{port}/local/{urllib.parse.quote(f, safe='/')}?mode=viewer"
    curl = ["curl", "-sf", "-o", "/dev/null", "-H", f"X-Brivanto-Token: {token}", url]
    ours.append(best(curl))
    inner.append(request(curl + ["-w", "%{time_total}"]))
    dcraw.append(best(["sh", "-c", f"dcraw -e -c '{f}' > /dev/null"]))
o, i, d = sum(ours) / len(ours), sum(inner) / len(inner), sum(dcraw) / len(dcraw)
print(f"   ours: curl to the last byte of /local/…?mode=viewer  {o:7.1f} ms")
print(f"   ours: the request alone (curl's time_total)         {i:7.1f} ms")
print(f"   dcraw -e -c > /dev/null                            {d:7.1f} ms")
print(f"   ours / dcraw: {o / d:.2f}x (the request alone: {i / d:.2f}x)")
PY
load
fi
fi
