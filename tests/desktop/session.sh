# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop session the window tests run in, sourced by each of them: a
# virtual display with a window manager, a user with clean folders of their
# own, and a clean end (every process started here stopped, the program's
# logs kept, the scratch folder removed).
#
#   . "$(dirname "${BASH_SOURCE[0]}")/session.sh"
#   session_begin NAME OUTPUT-FOLDER TOOL...   # before anything else
#   start_display [WIDTHxHEIGHT]               # Xvfb and openbox; sets DISPLAY
#   clean_user                                 # HOME and XDG folders under $work
#
# After session_begin: $work (scratch), $out (output folder), `pids` (started
# processes, stopped last first at the end), say, fail, wait_for, keep_log;
# with the program's window in $win: press, first_frame_rated.

# session_begin NAME OUTPUT TOOL...: checks the tools, makes $work and arms
# the clean end.
session_begin() {
  session_name=$1
  out=$(realpath -m "$2")
  shift 2
  mkdir -p "$out"
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$session_name: $tool is missing (run scripts/setup)" >&2; exit 1; }
  done
  work=$(mktemp -d)
  pids=()
  kept_logs=()
  trap session_end EXIT
}

session_end() {
  local i kept=" " from to
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
  # The first log kept under a name replaces an older one, later ones append.
  for ((i = 0; i < ${#kept_logs[@]}; i += 2)); do
    from=${kept_logs[i]} to=${kept_logs[i + 1]}
    [ -f "$from" ] || continue
    if [[ "$kept" == *" $to "* ]]; then cat "$from" >>"$to"; else cp "$from" "$to"; fi
    kept+="$to "
  done
  rm -rf "$work"
}

# keep_log FILE DEST: FILE (if it exists by then) is kept as DEST at the end.
keep_log() { kept_logs+=("$1" "$2"); }

say() { echo "$session_name: $*"; }

# fail TEXT: says what failed with the tail of the program's log ($applog)
# and a picture of the screen, and ends the test.
fail() {
  echo "$session_name: FAIL: $*" >&2
  if [ -n "${applog:-}" ] && [ -f "$applog" ]; then tail -n 30 "$applog" | sed 's/^/  program: /' >&2; fi
  if [ -n "${DISPLAY:-}" ]; then import -window root "$out/${session_name// /-}-failure.png" 2>/dev/null || true; fi
  exit 1
}

# wait_for SECONDS COMMAND...: polls COMMAND until it succeeds or time is up.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# start_display [WIDTHxHEIGHT]: a virtual display (1280x800 by default) with
# openbox managing its windows.
start_display() {
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${1:-1280x800}x24" 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n 1 "$work/display")"
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wm_ready() { xdotool get_num_desktops >/dev/null 2>&1; }
  wait_for 20 wm_ready || fail "openbox did not start"
}

# clean_user: a user with nothing of their own yet (settings, caches,
# runtime folder), no desktop settings daemon, no portal, a UTF-8 locale.
clean_user() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 LC_ALL=C.UTF-8
  unset GTK_USE_PORTAL
}

# program_ended PID LOG: the program PID has exited with status 0 and its
# log shows no sanitizer report and no error line.
program_ended() {
  local status=0
  wait "$1" || status=$?
  ((status == 0)) || fail "the program exited with status $status"
  if grep -Eq "ERROR: AddressSanitizer|runtime error:|^Error: " "$2"; then fail "the program reported an error"; fi
}

# press KEYS...: real key presses in the program's window ($win).
press() {
  xdotool windowfocus --sync "$win"
  xdotool key "$@"
}

# sidecar_rating FOLDER NAME STARS: NAME.xmp in FOLDER holds the rating.
sidecar_rating() { grep -Eq "Rating(=\"|>)$3(\"|<)" "$1/$2.xmp" 2>/dev/null; }

# first_frame_rated FOLDER NAME: the window's page shows FOLDER: Home then 3
# rates its first frame, NAME (repeated: the listing may still run).
first_frame_rated() {
  press Home 3
  wait_for 2 sidecar_rating "$1" "$2" 3
}
