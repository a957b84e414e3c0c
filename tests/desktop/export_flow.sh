#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop window as a photographer uses it: open a folder through the
# menu's Ctrl+O and the native folder chooser, rate a frame with a key,
# select all and export with Ctrl+E. The destination is the open folder
# itself, so the page offers the subfolder "отбор"; Enter accepts it and the
# program creates the folder and copies every frame there.
#
#   tests/desktop/export_flow.sh <brivanto binary> <output folder>
#
# Leaves <output>/desktop-export-*.png (the window at each step) and
# <output>/desktop-export.log (the program's output).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <brivanto binary> <output folder>" >&2
  exit 2
fi
bin=$(realpath "$1")
. "$(dirname "${BASH_SOURCE[0]}")/session.sh"
session_begin "desktop export" "$2" Xvfb openbox xdotool convert import
keep_log "$work/app.log" "$out/desktop-export.log"
applog="$work/app.log"
shot() { import -window root "$out/desktop-export-$1.png"; }

start_display
clean_user
# The reveal after export (off by default) must never reach a real file manager.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# Three frames of one day, named so that their order is fixed.
photos="$HOME/Pictures/shoot"
mkdir -p "$photos"
for name in a b c; do convert -size 320x200 xc:"#6a7a8a" -gravity center -pointsize 90 -fill white -annotate +0+0 "$name" "$photos/$name.jpg"; done

ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$bin" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
alive() { kill -0 "$app" 2>/dev/null || fail "the program exited early"; }
main_window() {
  alive
  win=$(xdotool search --onlyvisible --name '^Brivanto$' 2>/dev/null | head -n 1)
  [ -n "$win" ]
}
wait_for 60 main_window || fail "no window named Brivanto appeared"
dialog() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
dialog_open() { [ -n "$(dialog "$1")" ]; }
dialog_closed() { [ -z "$(dialog "$1")" ]; }
# answer_dialog TITLE PATH: types PATH into the native chooser and accepts it.
answer_dialog() {
  local id
  id=$(dialog "$1")
  xdotool windowfocus --sync "$id"
  xdotool key ctrl+l
  sleep 0.3
  xdotool type --delay 20 "$2"
  sleep 0.3
  xdotool key Return
  wait_for 10 dialog_closed "$1" || fail "the chooser \"$1\" did not close"
}
open_title="Выберите папку с фотографиями"
export_title="Выберите папку для экспорта"

# Ctrl+O: the page may still be loading and miss the first presses.
opened=0
for attempt in 1 2 3 4 5 6; do
  press ctrl+o
  if wait_for 8 dialog_open "$open_title"; then
    opened=1
    break
  fi
done
((opened)) || fail "Ctrl+O did not open \"$open_title\""
answer_dialog "$open_title" "$photos"
say "opened $photos through Ctrl+O and the native chooser"

# Home selects the first frame, 4 rates it; the listing may still run.
rated() { grep -Eq 'Rating(="|>)4("|<)' "$photos/a.xmp" 2>/dev/null; }
rate_first() {
  press Home 4
  wait_for 2 rated
}
wait_for 30 rate_first || fail "Home then 4 did not rate the first frame"
say "the key 4 rated a.jpg (a.xmp)"
shot 1-rated

press ctrl+a
# With a selection the page enables Export, which the menu shows a moment
# later: until then Ctrl+E is swallowed by the insensitive item, so press
# until the chooser opens.
export_chooser() {
  press ctrl+e
  wait_for 2 dialog_open "$export_title"
}
wait_for 15 export_chooser || fail "Ctrl+E did not open \"$export_title\""
answer_dialog "$export_title" "$photos"
# The open folder itself: the page asks for a subfolder, "отбор" by default,
# with the name field focused; Enter (no page key) confirms it once it is up.
shot 2-subfolder
exported() { [ -f "$photos/отбор/a.jpg" ] && [ -f "$photos/отбор/b.jpg" ] && [ -f "$photos/отбор/c.jpg" ]; }
started() { [ -d "$photos/отбор" ]; }
confirm_subfolder() {
  press Return
  wait_for 2 started
}
wait_for 15 confirm_subfolder || fail "Enter did not confirm the subfolder"
wait_for 20 exported || fail "the three frames did not reach $photos/отбор"
cmp -s "$photos/a.jpg" "$photos/отбор/a.jpg" || fail "the exported a.jpg differs from its source"
[ -f "$photos/отбор/a.xmp" ] || fail "the sidecar a.xmp was not exported (copy XMP is on by default)"
grep -Eq 'Rating(="|>)4("|<)' "$photos/отбор/a.xmp" || fail "the exported sidecar lost the rating"
say "Ctrl+A, Ctrl+E, the open folder, Enter: a, b, c and a.xmp exported into отбор"
sleep 2 # the finished overlay stays 1.2 s
shot 3-after

press ctrl+q
quit() { ! kill -0 "$app" 2>/dev/null; }
wait_for 20 quit || fail "Ctrl+Q did not end the program"
program_ended "$app" "$applog"
say "passed; screenshots in $out"
