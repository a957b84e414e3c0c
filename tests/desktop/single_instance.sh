#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One window per session: with Brivanto open, a second launch with a folder
# (from a terminal, and from the desktop entry as a file manager does) hands
# the folder to the open window and ends with status 0; the window's page
# opens it as it opens a dropped folder. A launch that finds no session bus
# runs alone, with a window of its own.
#
#   tests/desktop/single_instance.sh <build folder> <output folder>
#
# Runs on a session bus of its own (dbus-run-session). Leaves
# <output>/desktop-single-instance.log (the programs' output).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <build folder> <output folder>" >&2
  exit 2
fi
if [ -z "${BRIVANTO_TEST_OWN_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "single instance: dbus-run-session is missing (run scripts/setup)" >&2; exit 1; }
  exec env BRIVANTO_TEST_OWN_BUS=1 dbus-run-session -- "$0" "$@"
fi
build=$(realpath "$1")
. "$(dirname "${BASH_SOURCE[0]}")/session.sh"
session_begin "single instance" "$2" Xvfb openbox xdotool curl ss convert gio
bin="$build/src/brivanto"
entry="$build/packaging/org.brivanto.Brivanto.desktop"
[ -x "$bin" ] || fail "$bin is not built"
[ -f "$entry" ] || fail "$entry is not built"
applog="$work/app.log"
keep_log "$work/app.log" "$out/desktop-single-instance.log"
keep_log "$work/second.log" "$out/desktop-single-instance.log"
keep_log "$work/alone.log" "$out/desktop-single-instance.log"

start_display
clean_user
# The entry's Exec is looked up on PATH.
mkdir -p "$work/bin"
ln -s "$bin" "$work/bin/brivanto"
export PATH="$work/bin:$PATH"
token="single-$RANDOM$RANDOM$RANDOM"
export BRIVANTO_TOKEN=$token
# GTK and WebKit keep caches for the life of the process: no leak report.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

first="$work/First shoot" second="$work/Second shoot" third="$work/Third shoot" alone="$work/Alone"
for folder in "$first" "$second" "$third" "$alone"; do
  mkdir -p "$folder"
  for name in a b; do convert -size 64x48 xc:"#6a5a4a" "$folder/$name.jpg"; done
done

brivanto_windows() { xdotool search --onlyvisible --name '^Brivanto$' 2>/dev/null || true; }
window_count() { brivanto_windows | grep -c . || true; }
brivanto "$first" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
alive() { kill -0 "$app" 2>/dev/null; }
main_window() {
  alive || fail "the first launch exited early"
  win=$(brivanto_windows | head -n 1)
  [ -n "$win" ]
}
wait_for 60 main_window || fail "no window named Brivanto appeared"
# port_of PID: the port the program PID listens on.
port_of() { ss -Htlnp 2>/dev/null | awk -v pid="pid=$1," 'index($0, pid) { n = split($4, a, ":"); print a[n]; exit }'; }
server_port() {
  alive || fail "the first launch exited early"
  port=$(port_of "$app")
  [ -n "$port" ]
}
wait_for 20 server_port || fail "the program's server is not listening"
base="http://127.0.0.1:$port"
curl -sN -H "X-Brivanto-Token: $token" "$base/api/events" >"$work/events" &
pids+=($!)
wait_for 10 test -s "$work/events" || fail "no event stream at $base/api/events"

# announced FOLDER: the open window was told to open FOLDER.
announced() {
  local json
  json=$(printf '%s' "$1" | sed 's/[\\"]/\\&/g')
  grep -qF "\"name\":\"folder:open\",\"data\":[\"$json\"]" "$work/events"
}
wait_for 40 first_frame_rated "$first" a || fail "the first launch's folder did not show"
say "first launch: window $win shows \"$first\""

# --- a second launch from a terminal, with a relative path -------------------
status=0
(cd "$work" && timeout 60 brivanto "Second shoot") >"$work/second.log" 2>&1 || status=$?
((status == 0)) || fail "the second launch ended with status $status: $(cat "$work/second.log")"
! grep -Eq "ERROR: AddressSanitizer|runtime error:|^Error: " "$work/second.log" ||
  fail "the second launch reported an error: $(cat "$work/second.log")"
wait_for 10 announced "$second" || fail "the open window was not told to open \"$second\""
wait_for 40 first_frame_rated "$second" a || fail "the open window's page did not open \"$second\""
[ "$(window_count)" = 1 ] || fail "$(window_count) windows after the second launch"
alive || fail "the first launch ended"
say "brivanto \"Second shoot\" ended with status 0; the open window opened \"$second\""

# --- a launch from the desktop entry, as a file manager does -----------------
gio launch "$entry" "$third" >>"$work/second.log" 2>&1 || fail "gio launch failed: $(cat "$work/second.log")"
wait_for 10 announced "$third" || fail "the open window was not told to open \"$third\""
wait_for 40 first_frame_rated "$third" a || fail "the open window's page did not open \"$third\""
[ "$(window_count)" = 1 ] || fail "$(window_count) windows after the launch from the desktop entry"
say "the desktop entry with \"$third\": the open window opened it, no second window"

# --- no session bus: a launch runs alone --------------------------------------
env -u DBUS_SESSION_BUS_ADDRESS brivanto "$alone" >"$work/alone.log" 2>&1 &
lone=$!
pids+=($lone)
lone_up() {
  kill -0 "$lone" 2>/dev/null || fail "the launch without a session bus ended: $(cat "$work/alone.log")"
  [ "$(window_count)" = 2 ] && [ -n "$(port_of "$lone")" ]
}
wait_for 60 lone_up || fail "the launch without a session bus showed no window of its own"
kill -TERM "$lone"
program_ended "$lone" "$work/alone.log"
say "without a session bus a launch opened a window of its own and quit cleanly"

press ctrl+q
exited() { ! alive; }
wait_for 20 exited || fail "Ctrl+Q did not end the program"
program_ended "$app" "$applog"
say "passed"
