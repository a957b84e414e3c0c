#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Desktop smoke test: the real window on a virtual display with a window
# manager, driven with real key presses.
#
#   tests/desktop/smoke.sh <brivanto binary> <output folder>
#
# Checks that the window appears and its page connects; that Ctrl+O reaches
# the page as "menu:open-folder" (the page answers with the native folder
# chooser); that Ctrl+E emits nothing while Export is disabled and
# "menu:export" once it is enabled; that the keys the page needs are not taken
# by the menu (they open nothing and emit nothing, and with a folder open they
# rate and select frames, which shows in the sidecars); that the page comes
# back when its web process is killed; and that Ctrl+Q quits cleanly. The events are watched on a second event stream: every connected
# page receives every event. Leaves <output>/desktop-smoke.png (the window
# with a folder open) and <output>/desktop-smoke.log (the program's output).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <brivanto binary> <output folder>" >&2
  exit 2
fi
bin=$(realpath "$1")
. "$(dirname "${BASH_SOURCE[0]}")/session.sh"
session_begin "desktop smoke" "$2" Xvfb openbox xdotool curl ss convert import
keep_log "$work/app.log" "$out/desktop-smoke.log"
keep_log "$work/app2.log" "$out/desktop-smoke.log"

# --- virtual display, window manager, a clean user --------------------------
start_display
clean_user

# Three frames to open later; the names fix their order in the strip.
photos="$work/photos"
mkdir -p "$photos"
for name in a b c; do convert -size 64x48 xc:"#8a6a4a" "$photos/$name.jpg"; done

# --- the program ------------------------------------------------------------
token="smoke-$RANDOM$RANDOM$RANDOM"
# start_program LOG: runs the program in the background and waits for its
# window ($win) and its server ($base).
start_program() {
  # GTK and WebKit keep caches for the life of the process: no leak report.
  BRIVANTO_TOKEN="$token" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$bin" >"$1" 2>&1 &
  app=$!
  applog=$1
  pids+=($app)
  wait_for 60 main_window || fail "no window named Brivanto appeared"
  wait_for 20 server_port || fail "the program's server is not listening"
  base="http://127.0.0.1:$port"
}
alive() { kill -0 "$app" 2>/dev/null; }
main_window() {
  alive || fail "the program exited early"
  win=$(xdotool search --onlyvisible --name '^Brivanto$' 2>/dev/null | head -n 1)
  [ -n "$win" ]
}
server_port() {
  alive || fail "the program exited early"
  port=$(ss -Htlnp 2>/dev/null | awk -v pid="pid=$app," 'index($0, pid) { n = split($4, a, ":"); print a[n]; exit }')
  [ -n "$port" ]
}
ended() { program_ended "$app" "$applog"; }
exited() { ! alive; }

start_program "$work/app.log"
say "window $win is up, serving $base"

curl -sN -H "X-Brivanto-Token: $token" "$base/api/events" >"$work/events" &
pids+=($!)
# The stream sends a comment about every second.
wait_for 10 test -s "$work/events" || fail "no event stream at $base/api/events"

events() { grep -c "\"name\":\"$1\"" "$work/events" || true; }
# call METHOD JSON-ARGS: a bound call, as the page makes it; prints the answer.
call() { curl -s -H "X-Brivanto-Token: $token" -H 'Content-Type: application/json' -d "$2" "$base/api/call/$1"; }
windows() { xdotool search --onlyvisible --name '' 2>/dev/null | sort; }
dialog() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
dialog_open() { [ -n "$(dialog "$1")" ]; }
dialog_closed() { [ -z "$(dialog "$1")" ]; }
# close_dialog TITLE KEYS...: answers the open chooser with KEYS.
close_dialog() {
  local title=$1 id
  shift
  id=$(dialog "$title")
  xdotool windowfocus --sync "$id"
  xdotool key "$@"
  wait_for 10 dialog_closed "$title" || fail "the chooser \"$title\" did not close"
}
# quiet KEYS...: each key opens no window and emits no menu event.
quiet() {
  local key before after opened=$(events menu:open-folder) exported=$(events menu:export)
  before=$(windows)
  for key in "$@"; do
    press "$key"
    sleep 0.3
    after=$(windows)
    [ "$after" = "$before" ] || fail "the key $key opened a window (a menu?)"
  done
  sleep 1
  [ "$(events menu:open-folder)" = "$opened" ] && [ "$(events menu:export)" = "$exported" ] ||
    fail "one of the keys $* emitted a menu event"
}
open_title="Выберите папку с фотографиями"
export_title="Выберите папку для экспорта"

# --- Ctrl+O reaches the page ------------------------------------------------
# page_answers_ctrl_o: the page may still be loading: until it has subscribed
# it misses the event, so press again a few times. Its answer is the native
# chooser, which is then cancelled.
page_answers_ctrl_o() {
  local seen=0 attempt before
  for attempt in 1 2 3 4 5 6; do
    before=$(events menu:open-folder)
    press ctrl+o
    opened() { (($(events menu:open-folder) > before)); }
    wait_for 5 opened || fail "Ctrl+O emitted no menu:open-folder"
    if wait_for 8 dialog_open "$open_title"; then
      seen=1
      break
    fi
  done
  ((seen)) || fail "the page did not answer menu:open-folder with the folder chooser"
  close_dialog "$open_title" Escape
  # A press the page saw late asks again: answer those too.
  sleep 2
  while dialog_open "$open_title"; do close_dialog "$open_title" Escape; sleep 2; done
}
page_answers_ctrl_o
say "Ctrl+O: menu:open-folder reached the page; it opened \"$open_title\""

# --- Ctrl+E follows the Export item -----------------------------------------
quiet ctrl+e
say "Ctrl+E while Export is disabled: no event"
# press_export: Ctrl+E until a press gets through. The enabled item turns
# sensitive on the main loop a moment after the call, and a press on the
# insensitive item emits nothing (shown just above), so no event is doubled.
exported() { (($(events menu:export) > before)); }
press_export() {
  press ctrl+e
  wait_for 1 exported
}
[ "$(call SetExportMenuEnabled '[true]')" = '{"result":null}' ] || fail "SetExportMenuEnabled(true) failed"
before=$(events menu:export)
wait_for 10 press_export || fail "Ctrl+E emitted no menu:export after SetExportMenuEnabled(true)"
say "Ctrl+E once enabled: menu:export"
# Disabling takes effect at once: the program drops the item's event itself
# until the menu shows it insensitive.
[ "$(call SetExportMenuEnabled '[false]')" = '{"result":null}' ] || fail "SetExportMenuEnabled(false) failed"
quiet ctrl+e
say "Ctrl+E disabled again: no event"

# --- the page's keys stay with the page -------------------------------------
page_keys=(ctrl+a 0 1 2 3 4 5 a r y g b p x z w i Left Right Up Down space Home End plus minus equal
  backslash question F10 alt+f alt+e)
quiet "${page_keys[@]}"
say "no menu took: ${page_keys[*]}"
# Hide the shortcut help and the metadata overlay again.
quiet question i

# With frames listed the same keys act on the page, which shows in the
# sidecars it writes.
press ctrl+o
wait_for 10 dialog_open "$open_title" || fail "no folder chooser for the second Ctrl+O"
id=$(dialog "$open_title")
xdotool windowfocus --sync "$id"
xdotool key ctrl+l
sleep 0.3
xdotool type --delay 20 "$photos"
sleep 0.3
close_dialog "$open_title" Return
rating() { grep -Eq "Rating(=\"|>)$2(\"|<)" "$photos/$1.xmp" 2>/dev/null; }
label() { grep -Eq "Label(=\"|>)$2(\"|<)" "$photos/$1.xmp" 2>/dev/null; }
# The listing may still run: Home (select the first frame) and 3 are safe to repeat.
first_rated() {
  press Home 3
  wait_for 2 rating a 3
}
wait_for 30 first_rated || fail "Home then 3 did not rate the first frame (a.xmp)"
press ctrl+a 2
all_two() { rating a 2 && rating b 2 && rating c 2; }
wait_for 10 all_two || fail "Ctrl+A then 2 did not rate all three frames"
press End 5
wait_for 10 rating c 5 || fail "End then 5 did not rate the last frame"
press Left 1
wait_for 10 rating b 1 || fail "Left then 1 did not rate the middle frame"
press Home space 4
wait_for 10 rating b 4 || fail "Home, Space then 4 did not rate the middle frame"
press Right r
wait_for 10 label c Red || fail "Right then r did not label the last frame Red"
say "Home, End, Left, Right, Space, Ctrl+A, digits and r acted on the frames"
import -window root "$out/desktop-smoke.png"
# With a selection the page enables Export itself; Ctrl+E starts an export,
# which asks for the destination.
before=$(events menu:export)
wait_for 10 press_export || fail "Ctrl+E with frames selected emitted no menu:export"
wait_for 10 dialog_open "$export_title" || fail "the page did not open \"$export_title\""
close_dialog "$export_title" Escape
say "Ctrl+E with a selection: menu:export, the page asked for \"$export_title\""
[ -f "$out/desktop-smoke.png" ] || import -window root "$out/desktop-smoke.png"
say "screenshot: $out/desktop-smoke.png"

# --- a crashed web process brings the page back -----------------------------
# descendants PID: every process below PID (WebKit starts its helpers as
# children of the program, some through a launcher).
descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    echo "$child"
    descendants "$child"
  done
}
web_process() {
  local p
  for p in $(descendants "$app"); do
    if [[ "$(cat "/proc/$p/comm" 2>/dev/null)" == WebKitWebProces* ]]; then echo "$p"; fi
  done | head -n 1
}
crashed=$(web_process)
[ -n "$crashed" ] || fail "no WebKitWebProcess below the program"
kill -KILL "$crashed"
new_web_process() {
  local p
  p=$(web_process)
  [ -n "$p" ] && [ "$p" != "$crashed" ]
}
wait_for 30 new_web_process || fail "no new web process after the old one was killed"
page_answers_ctrl_o
grep -q "web view process ended" "$applog" || fail "the crash was not logged"
say "web process $crashed killed: the page came back in $(web_process) and answers Ctrl+O"

# --- Ctrl+Q quits ---------------------------------------------------------
press ctrl+q
wait_for 20 exited || fail "Ctrl+Q did not end the program"
ended
say "Ctrl+Q: the program quit with status 0"

# --- one chooser at a time; quitting answers the open one ---------------------
start_program "$work/app2.log"
call OpenFolderDialog '[{"DefaultDirectory":""}]' >"$work/first" &
pids+=($!)
wait_for 10 dialog_open "$open_title" || fail "OpenFolderDialog showed no chooser"
call OpenExportDialog "[{\"DefaultDirectory\":\"$photos\"}]" >"$work/second" &
pids+=($!)
sleep 2
dialog_closed "$export_title" || fail "a second chooser opened while the first was open"
close_dialog "$open_title" Escape
answered() { [ "$(cat "$work/$1")" = "$2" ]; }
wait_for 5 answered first '{"result":""}' || fail "a cancelled chooser answered $(cat "$work/first")"
wait_for 10 dialog_open "$export_title" || fail "the waiting OpenExportDialog showed no chooser"
kill -TERM "$app"
wait_for 20 exited || fail "SIGTERM did not end the program"
ended
wait_for 5 answered second '{"result":""}' || fail "the chooser open at quit answered $(cat "$work/second")"
say "one chooser at a time; cancel answers \"\"; SIGTERM quits and answers the open chooser with \"\""
say "passed"
