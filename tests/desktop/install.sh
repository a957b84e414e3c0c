#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Desktop integration test: the Debian package, installed into an empty root
# as a new user would get it, then launched through its desktop entry on a
# virtual display.
#
#   tests/desktop/install.sh <build folder> <output folder>
#
# Packages <build folder> with scripts/package; lintian must report no error;
# installs the package with dpkg into a fresh root (its own dpkg database, so
# dependencies are checked against this machine, where they are installed);
# checks that the desktop entry, icons, metainfo and manual page land where
# the entry and the metainfo say and pass desktop-file-validate and
# appstreamcli; runs the installed --version and --help. Then, under Xvfb:
# the desktop entry is launched with a folder (gio launch, as a file manager
# does), and a photograph is dragged onto the window from a drag source
# (desktop_drag_source, driven by xdotool). Both open their folder: the drop
# announces "folder:open" with the folder, and once the page lists and rates
# frames, keys rate the first frame of each folder.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <build folder> <output folder>" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(realpath "$1")
. "$here/session.sh"
session_begin "desktop install" "$2" Xvfb openbox xdotool curl ss convert gio dpkg lintian desktop-file-validate \
  appstreamcli
drag_source="$build/tests/desktop/desktop_drag_source"
[ -x "$drag_source" ] || fail "$drag_source is not built"
keep_log "$work/app.log" "$out/desktop-install.log"
applog="$work/app.log"

# --- the package --------------------------------------------------------------
deb=$("$repo/scripts/package" --build-dir "$build" --output "$work/dist" | tail -n 1)
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "brivanto_${version}_${arch}.deb" ] || fail "package named $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libgtk-3-0 libwebkit2gtk-4.1-0 libc6 libseccomp2; do
  [[ ", $depends" == *", $lib "* || ", $depends" == *", $lib,"* ]] || fail "Depends lacks $lib: $depends"
done
say "built $(basename "$deb"); Depends: $depends"
# Root runs lintian too (CI does); errors fail, warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 ||
  { cat "$work/lintian" >&2; fail "lintian reported errors"; }
if [ -s "$work/lintian" ]; then sed 's/^/  lintian: /' "$work/lintian"; fi
say "lintian: no errors"

# --- installed into an empty root ----------------------------------------------
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
# The empty root has none of the libraries, so their check is forced here;
# the program then runs on this machine's libraries, which satisfy Depends.
dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg could not install the package"; }
dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}\n' brivanto | grep -q "install ok installed" ||
  fail "dpkg does not list brivanto as installed"
# On this machine, where the program's libraries are installed, apt must find
# every dependency satisfied: nothing to install but the package itself.
apt-get -s -o Debug::NoLocking=1 install "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt cannot install the package here"; }
extra=$(grep '^Inst ' "$work/apt.log" | grep -v '^Inst brivanto ' || true)
[ -z "$extra" ] || fail "installing the package would pull in more: $extra"
grep -q '^Inst brivanto ' "$work/apt.log" || fail "apt did not take the package: $(cat "$work/apt.log")"

id=org.brivanto.Brivanto
entry="$root/usr/share/applications/$id.desktop"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
[ -f "$entry" ] || fail "no desktop entry at ${entry#$root}"
[ -f "$metainfo" ] || fail "no metainfo at ${metainfo#$root}"
desktop-file-validate "$entry" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$metainfo" >"$work/appstream" 2>&1 ||
  { cat "$work/appstream" >&2; fail "appstreamcli validate"; }
key() { sed -n "s/^$1=//p" "$entry" | head -n 1; }
[ "$(key Name)" = Brivanto ] || fail "Name=$(key Name)"
[ -n "$(key 'Name\[ru\]')" ] && [ -n "$(key 'Comment\[ru\]')" ] || fail "no Russian name or comment"
[ "$(key Categories)" = "Graphics;Photography;Viewer;" ] || fail "Categories=$(key Categories)"
[ "$(key MimeType)" = "inode/directory;" ] || fail "MimeType=$(key MimeType)"
exec_line=$(key Exec)
[ "$exec_line" = "brivanto %f" ] || fail "Exec=$exec_line"
# What the entry and the metainfo name is what the package holds.
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec names ${exec_line%% *}, not in /usr/bin"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo launchable"
grep -q "<binary>brivanto</binary>" "$metainfo" || fail "metainfo binary"
icon=$(key Icon)
for size in 16 22 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  [ -f "$png" ] || fail "no ${size}px icon at ${png#$root}"
  [ "$(identify -format '%wx%h %[channels]' "$png")" = "${size}x${size} srgba" ] ||
    fail "${png#$root} is $(identify -format '%wx%h %[channels]' "$png")"
done
# The 256-pixel icon is the one compiled into the program.
cmp -s "$root/usr/share/icons/hicolor/256x256/apps/$icon.png" "$repo/src/shell/gtk/icon.png" ||
  fail "the 256px icon differs from the program's"
[ -f "$root/usr/share/man/man1/brivanto.1.gz" ] || fail "no manual page"
# The decoder helper, where the program looks for it.
[ -x "$root/usr/lib/brivanto/brivanto-decoder" ] || fail "no decoder helper in /usr/lib/brivanto"
copyright="$root/usr/share/doc/brivanto/copyright"
[ -f "$copyright" ] || fail "no copyright file"
# The machine-readable copyright file: the program under GPL-3+ with the
# licence's standard text, and what it embeds under licences of its own.
head -n 1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "the copyright file is not in the machine-readable format"
stanza() { awk -v files="Files: $1" '$0 == files { on = 1; next } /^$/ { on = 0 } on' "$copyright"; }
stanza '*' | grep -qx "License: GPL-3+" || fail "the copyright file does not license the program GPL-3+"
stanza 'frontend/node_modules/@fontsource/nunito/*' | grep -qx "License: OFL-1.1" ||
  fail "the copyright file does not name the font's licence"
for licence in GPL-3+ OFL-1.1 Expat; do
  grep -qx "License: $licence" "$copyright" && [ "$(grep -cx "License: $licence" "$copyright")" -ge 2 ] ||
    fail "the copyright file has no text for $licence"
done
grep -qF '/usr/share/common-licenses/GPL-3' "$copyright" || fail "the copyright file does not point at GPL-3"
[ "$(sed -n 's:.*<project_license>\(.*\)</project_license>.*:\1:p' "$metainfo")" = GPL-3.0-or-later ] ||
  fail "metainfo project_license: $(grep project_license "$metainfo")"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[ "$maintainer" = "Brivanto developers <developers@brivanto.org>" ] || fail "Maintainer: $maintainer"
grep -qx "Upstream-Contact: $maintainer" "$copyright" || fail "the copyright file's contact is not the maintainer"
say "files in place: /usr/bin/brivanto, /usr/lib/brivanto/brivanto-decoder, ${entry#$root}, ${metainfo#$root}, hicolor icons 16-256, manual page"
say "licence: GPL-3.0-or-later in the copyright file (with the font's OFL-1.1) and the metainfo; maintainer $maintainer"

installed="$root/usr/bin/brivanto"
[ "$("$installed" --version)" = "brivanto $version" ] || fail "--version printed $("$installed" --version)"
"$installed" --help | grep -q "^Usage: brivanto" || fail "--help printed no usage"
# A mistaken command line: status 2 and what was wrong, before any window.
refused() {
  local expected=$1 status=0
  shift
  "$installed" "$@" >/dev/null 2>"$work/usage" || status=$?
  ((status == 2)) && grep -qF -- "$expected" "$work/usage" || fail "brivanto $* gave status $status: $(cat "$work/usage")"
}
refused "unknown option --no-such-option" --no-such-option
refused "more than one folder given (a, b)" a b
refused "--port needs a value" --browser --port
say "installed program: --version prints \"brivanto $version\", --help the usage, a mistaken command line status 2"

# --- launched from its desktop entry, on a virtual display ---------------------
start_display
clean_user
# The entry's Exec is looked up on PATH, as on an installed system.
export PATH="$root/usr/bin:$PATH"
token="install-$RANDOM$RANDOM$RANDOM"
export BRIVANTO_TOKEN=$token
# GTK and WebKit keep caches for the life of the process: no leak report.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

card="$work/Card 1"
dropped="$work/Dropped photos"
mkdir -p "$card" "$dropped"
for name in a b c; do convert -size 64x48 xc:"#8a6a4a" "$card/$name.jpg"; done
for name in d e; do convert -size 64x48 xc:"#4a6a8a" "$dropped/$name.jpg"; done

gio launch "$entry" "$card" >"$work/app.log" 2>&1 || fail "gio launch failed: $(cat "$work/app.log")"
main_window() {
  win=$(xdotool search --onlyvisible --name '^Brivanto$' 2>/dev/null | head -n 1)
  [ -n "$win" ]
}
wait_for 60 main_window || fail "no window named Brivanto appeared"
app=$(xdotool getwindowpid "$win")
pids+=("$app")
[ "$(readlink "/proc/$app/exe")" = "$root/usr/bin/brivanto" ] || fail "the window belongs to $(readlink "/proc/$app/exe")"
alive() { kill -0 "$app" 2>/dev/null; }
server_port() {
  alive || fail "the program exited early"
  port=$(ss -Htlnp 2>/dev/null | awk -v pid="pid=$app," 'index($0, pid) { n = split($4, a, ":"); print a[n]; exit }')
  [ -n "$port" ]
}
wait_for 20 server_port || fail "the program's server is not listening"
base="http://127.0.0.1:$port"
# Desktops match the window to its entry by the window's class.
wm_class=$(key StartupWMClass)
xdotool search --class "^$wm_class\$" 2>/dev/null | grep -qx "$win" || fail "the window's class is not $wm_class"
say "the desktop entry started $root/usr/bin/brivanto with \"$card\" (window $win, $base)"

wait_for 40 first_frame_rated "$card" a || fail "the frames of the folder given to the entry did not show"
say "the folder given to the desktop entry opened: Home then 3 rated its first frame"

# --- a photograph dropped from a file manager opens its folder ----------------
curl -sN -H "X-Brivanto-Token: $token" "$base/api/events" >"$work/events" &
pids+=($!)
wait_for 10 test -s "$work/events" || fail "no event stream at $base/api/events"
"$drag_source" "$dropped/d.jpg" >"$work/drag.log" 2>&1 &
pids+=($!)
source_window() {
  src=$(xdotool search --onlyvisible --name '^drag source$' 2>/dev/null | head -n 1)
  [ -n "$src" ]
}
wait_for 20 source_window || fail "the drag source did not appear"
xdotool windowmove --sync "$src" 40 560
eval "$(xdotool getwindowgeometry --shell "$src")"
sx=$((X + WIDTH / 2)) sy=$((Y + HEIGHT / 2))
# Pointer down on the source, past the drag threshold, across to the middle
# of the Brivanto window, and up: the XDND exchange between the two programs.
xdotool mousemove --sync "$sx" "$sy" mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove --sync $((sx + (700 - sx) * step / 10)) $((sy + (350 - sy) * step / 10))
  sleep 0.1
done
sleep 0.5
xdotool mouseup 1
dropped_json=$(printf '%s' "$dropped" | sed 's/[\\"]/\\&/g')
announced() { grep -qF "\"name\":\"folder:open\",\"data\":[\"$dropped_json\"]" "$work/events"; }
wait_for 10 announced || fail "the drop announced no folder:open with \"$dropped\" ($(grep -c folder:open "$work/events" || true) other)"
say "dropping $dropped/d.jpg on the window announced folder:open with its folder"
wait_for 40 first_frame_rated "$dropped" d || fail "the dropped folder's frames did not show"
say "the dropped folder opened: Home then 3 rated its first frame"
import -window root "$out/desktop-install.png"

press ctrl+q
exited() { ! alive; }
wait_for 20 exited || fail "Ctrl+Q did not end the program"
if grep -Eq "ERROR: AddressSanitizer|runtime error:|^Error: " "$work/app.log"; then fail "the program reported an error"; fi
say "passed"
