#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A held → in the desktop window (WebKitGTK) on a large folder: how many
# frames the selection moves while the key is held, and how long it keeps
# moving after the release.
#
#   bench/desktop/held_arrow.sh [BRIVANTO_BINARY] [FRAMES] [HOLD_SECONDS]
#
# Default binary build-bench/src/brivanto (a Release build), 20,000 frames
# (hard links to one 3000x2000 JPEG with a 160x120 EXIF thumbnail), 5 s.
# Under Xvfb with X key repeat at 30 Hz after 250 ms: the key goes down, is
# held, comes up, and 1 is pressed at once. The frame the 1 lands on is
# where the selection stopped (the page handles keys in order, so the 1
# waits behind every arrow still queued), and the time from the release to
# its sidecar appearing (inotify) is how long the selection kept moving,
# plus one save. That save is then timed by itself (2 pressed on the still
# page) and taken off. Needs Xvfb, openbox, xdotool, xset, exiftool,
# ImageMagick and inotifywait (inotify-tools, for this benchmark only).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(realpath "${1:-$root/build-bench/src/brivanto}")
frames=${2:-20000}
hold=${3:-5}
[ -x "$bin" ] || { echo "build the program first: $bin" >&2; exit 1; }

. "$root/tests/desktop/session.sh"
session_begin "held arrow" "${BENCH_OUT:-$root/test-results/bench}" Xvfb openbox xdotool xset exiftool convert \
  inotifywait python3
applog="$work/app.log"
keep_log "$applog" "$out/held-arrow.log"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"

start_display
clean_user
xset r on
xset r rate 250 30

folder="$HOME/Pictures/bench"
mkdir -p "$folder"
convert -size 3000x2000 xc:'#3a5f7d' -gravity center -pointsize 200 -fill white -annotate +0+0 Brivanto "$work/source.jpg"
convert -size 160x120 xc:'#3a5f7d' "$work/thumb.jpg"
exiftool -q -overwrite_original -Make=Nikon '-Model=Z 6' "-ThumbnailImage<=$work/thumb.jpg" "$work/source.jpg"
python3 - "$work/source.jpg" "$folder" "$frames" <<'PY'
import os, sys
src, folder, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
for i in range(1, n + 1):
    os.link(src, os.path.join(folder, f"frame-{i:05d}.jpg"))
PY

"$bin" "$folder" >"$applog" 2>&1 &
app=$!
pids+=($app)
main_window() {
  kill -0 "$app" 2>/dev/null || fail "the program exited early"
  win=$(xdotool search --onlyvisible --name '^Brivanto$' 2>/dev/null | head -n 1)
  [ -n "$win" ]
}
wait_for 60 main_window || fail "no window named Brivanto appeared"
# Listed and ready for keys once Home then 3 rates the first frame.
wait_for 120 first_frame_rated "$folder" frame-00001 || fail "the folder did not open"
rm -f "$folder/frame-00001.xmp"
sleep 2

rated="$work/rated"
inotifywait -m -q -e close_write,moved_to --format '%f' "$folder" >"$rated" 2>/dev/null &
watcher=$!
pids+=($watcher)
sleep 0.5

# sidecar_time SECONDS: when the first sidecar was renamed into place in the
# watcher's list (looked for every 5 ms); nothing after SECONDS.
sidecar_time() {
  python3 - "$rated" "$1" <<'PY'
import re, sys, time
deadline = time.time() + float(sys.argv[2])
while time.time() < deadline:
    if any(re.fullmatch(r"frame-\d+\.xmp", l.strip()) for l in open(sys.argv[1])):
        print(f"{time.time():.6f}")
        break
    time.sleep(0.005)
PY
}

xdotool windowfocus --sync "$win"
xdotool key Home
sleep 1
start=$(date +%s.%N)
xdotool keydown Right
sleep "$hold"
xdotool keyup Right
released=$(date +%s.%N)
xdotool key 1
stopped=$(sidecar_time 120)
[ -n "$stopped" ] || fail "no frame was rated after the release"
frame=$(grep -m 1 -o '^frame-[0-9]*' "$rated" | grep -o '[0-9]*$')
frame=$((10#$frame))
grep -q 'Rating' "$folder/$(printf 'frame-%05d' "$frame").xmp" || fail "frame $frame's sidecar holds no rating"

# The same key on a still page, for what a rating takes to reach the disk
# by itself (key, save, a durable write): the run-on is the difference.
sleep 3
: >"$rated"
pressed=$(date +%s.%N)
xdotool key 2
saved=$(sidecar_time 60)
[ -n "$saved" ] || fail "the rating on a still page did not reach the disk"

repeats=$(python3 -c "import math; print(1 + max(0, math.floor(($released - $start - 0.25) * 30)))")
python3 - "$start" "$released" "$stopped" "$frame" "$repeats" "$frames" "$pressed" "$saved" <<'PY'
import sys
start, released, stopped = map(float, sys.argv[1:4])
frame, repeats, frames = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
pressed, saved = map(float, sys.argv[7:9])
after, alone = 1000 * (stopped - released), 1000 * (saved - pressed)
print(f"{frames} frames; → held {released - start:.2f} s (about {repeats} key events at 30 Hz after 250 ms)")
print(f"the selection stopped on frame {frame}: moved {frame - 1} frames")
print(f"after the release it kept moving for at most {after:.0f} ms (the 1's sidecar appeared then)")
print(f"a rating on a still page reaches the disk in {alone:.0f} ms; the difference, {after - alone:.0f} ms, is the run-on")
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
