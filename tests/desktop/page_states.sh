#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Screenshots of the page's states in the desktop window (WebKitGTK) for a
# side-by-side look with the Chromium ones of tests/e2e/page-states.test.mjs:
# the toolbar at 1024, 1280 and 1920 px with a long path and file name, an
# unreadable frame in the strip and the viewer, the grid with its badges,
# the help panel, the date chooser, the "…" menu and an empty folder. Driven
# with real key presses on a virtual display; fails when the window or the
# program does not come up or the program reports an error.
#
#   tests/desktop/page_states.sh <brivanto binary> <output folder>
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <brivanto binary> <output folder>" >&2
  exit 2
fi
bin=$(realpath "$1")
. "$(dirname "${BASH_SOURCE[0]}")/session.sh"
session_begin "page states" "$2" Xvfb openbox xdotool convert import
keep_log "$work/app.log" "$out/page-states.log"
applog="$work/app.log"

# The window opens maximized: the screen's width is the window's.
screen=${PAGE_STATES_SCREEN:-1280x800}
start_display "$screen"
clean_user

# A long path and file name, marks, two unreadable frames, an empty folder.
folder="$HOME/Photos/2024/Wedding of Anna and Sergey at the country club/Selected frames for printing"
empty="$HOME/Photos/Empty"
mkdir -p "$folder" "$empty"
long="IMG_20240501_wedding_at_the_country_club_first_dance_close_up_0047.jpg"
frame() { convert -size 600x400 "xc:$2" -gravity center -fill '#f0f0f0' -pointsize 130 -annotate +0+0 "$3" "$folder/$1"; }
frame "$long" '#3a5f7d' 1
frame b.jpg '#7d3a3a' 2
frame c.jpg '#3a7d4a' 3
sidecar() {
  printf '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="%s" xmp:Label="%s"/></rdf:RDF></x:xmpmeta>\n' "$2" "$3" >"$folder/$1"
}
sidecar "${long%.jpg}.xmp" 5 Red
sidecar b.xmp -1 Green
ln -s "$work/gone.jpg" "$folder/e_broken_link.jpg"
echo "not a picture" >"$folder/f_damaged.jpg"

ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$bin" "$folder" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
alive() { kill -0 "$app" 2>/dev/null; }
main_window() {
  alive || fail "the program exited early"
  win=$(xdotool search --onlyvisible --name '^Brivanto$' 2>/dev/null | head -n 1)
  [ -n "$win" ]
}
wait_for 60 main_window || fail "no window named Brivanto appeared"
say "window $win is up"

press() {
  xdotool windowfocus --sync "$win"
  xdotool key "$@"
  sleep 0.8
}
w=${screen%x*}
shot() {
  sleep 0.8
  import -window root "$out/desktop-$w-$1.png"
  say "desktop-$w-$1.png"
}
# The unreadable frames have no date: the page asks for the day first.
sleep 6
shot date-chooser
press Down
shot date-chooser-down
press Up
press Return
sleep 4
shot date-chosen
press Home
sleep 2
shot toolbar
[ "${PAGE_STATES_TOOLBAR_ONLY:-}" = 1 ] && { say "done"; exit 0; }
press End
sleep 2
shot unreadable
press ctrl+a
sleep 3
shot grid
press Home
press shift+slash
shot help
press shift+slash
# The breadcrumb's "…": after the folder button (back and forward are
# disabled, so Tab skips them).
press Tab Tab
press Return
shot overflow-menu
press Escape
shot overflow-menu-closed
# An empty folder through the native chooser.
press ctrl+o
sleep 3
chooser=$(xdotool search --onlyvisible --name '^Выберите папку с фотографиями$' 2>/dev/null | head -n 1)
[ -n "$chooser" ] || fail "Ctrl+O showed no folder chooser"
xdotool windowfocus --sync "$chooser"
xdotool key ctrl+l
sleep 0.3
xdotool type --delay 20 "$empty"
sleep 0.3
xdotool key Return
sleep 4
shot empty-folder
press shift+slash
shot empty-folder-help
press shift+slash
alive || fail "the program exited"
if grep -Eq "ERROR: AddressSanitizer|runtime error:" "$work/app.log"; then fail "the program reported an error"; fi
say "done"
