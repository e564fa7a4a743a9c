#!/usr/bin/env bash
# The real program under a real X server, driven as a person drives it: Xvfb
# with openbox as window manager, the sample poem service on a free loopback
# port, keys typed and the button clicked through the X test extension
# (xdotool), the boxes read back through the clipboard (Ctrl+A, Ctrl+C, then
# xclip). Checks the layout of the poem for a name, the message box for an
# empty name (the output box left as it was), and that Esc ends the program
# with status 0. Makes its own display; stops everything it started, also when
# a check fails or the run is cut short.
#   x11_end_to_end.sh <build folder>
set -uo pipefail
# xdotool reads the text to type, and bash counts characters, in UTF-8.
export LC_ALL=C.UTF-8

build=${1:?usage: x11_end_to_end.sh <build folder>}
here=$(cd "$(dirname "$0")" && pwd)
layout=$here/../../resources/main_window.ui
program=$build/quorvane-poem
service=$build/tools/sample-poem-service

# One character: the poem's first head is the name itself. The first click
# after a start always appends 喜 (the draws are unseeded, the same every start).
readonly NAME=王
readonly FIRST_PICK=喜
readonly BOX_TITLE=Quorvane温馨提示：

fail() {
  echo "FAIL: $*" >&2
  if [[ -s ${work:-}/program.log ]]; then
    echo "--- the program's standard error:" >&2
    head -n 150 "$work/program.log" >&2
  fi
  exit 1
}

for tool in Xvfb xauth openbox xdotool xclip setpriv mcookie timeout; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (./scripts/setup.sh installs what the tests need)"
done
[[ -x $program && -x $service ]] || fail "build $program and $service first"

work=$(mktemp -d "${TMPDIR:-/tmp}/x11_end_to_end.XXXXXX") || exit 1
# Every wait ends by then, well inside the test's ctest TIMEOUT, so that a
# hanging step still ends here and stops what was started.
deadline=$((SECONDS + 60))

# --- starting and stopping ---------------------------------------------------

xvfb_pid='' openbox_pid='' service_pid='' program_pid='' clip_pid=''

# Starts "$@" in the background in a process group of its own (its pid,
# $started, is the group's id), sent SIGTERM should this script die without
# stopping it.
start() {
  setsid setpriv --pdeathsig TERM -- "$@" &
  started=$!
}

# Whether process $1 still runs (a zombie does not).
running() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != Z ]]
}

# Stops the process group of $1: SIGTERM, up to 5 s, then SIGKILL; reaps $1.
stop() {
  [[ -n $1 ]] || return 0
  kill -TERM -- "-$1" 2>/dev/null
  for _ in {1..50}; do
    running "$1" || break
    sleep 0.1
  done
  kill -KILL -- "-$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

cleanup() {
  trap '' HUP INT TERM # a second signal must not cut the cleaning short
  stop "$clip_pid"
  stop "$program_pid"
  stop "$service_pid"
  stop "$openbox_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs "$@" every 0.1 s until it succeeds, for at most $1 seconds and never
# past the deadline; false when it never did.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  ((end <= deadline)) || end=$deadline
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

# --- X: keys, mouse, windows, clipboard --------------------------------------

# Every xdotool call sends to whatever has the focus, as a keyboard and a mouse
# do; never --window, whose synthetic events Qt may hand to another widget.
xdo() { timeout 10 xdotool "$@"; }

focused_window_is() { [[ $(xdo getwindowfocus 2>/dev/null) == "$1" ]]; }

# The one visible window whose title is exactly $1, in $found.
window_titled() {
  found=$(xdo search --onlyvisible --name "^$1\$" 2>/dev/null) && [[ -n $found && $found != *$'\n'* ]]
}

no_window_titled() { ! xdo search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# The program's one visible window, in $window.
program_window() {
  running "$program_pid" || fail "the program ended before its window appeared"
  window=$(xdo search --onlyvisible --pid "$program_pid" 2>/dev/null) && [[ -n $window && $window != *$'\n'* ]]
}

clipboard_to() { timeout 5 xclip -selection clipboard -o -t UTF8_STRING >"$1" 2>/dev/null; }
clipboard_holds_marker() { clipboard_to "$work/clipboard" && cmp -s "$work/clipboard" "$work/marker"; }
clipboard_taken() { clipboard_to "$1" && ! cmp -s "$1" "$work/marker"; }

printf '(nothing was copied)' >"$work/marker"

# Copies the whole text of the box that has the focus into file $1, as a
# person does (Ctrl+A, Ctrl+C). The clipboard holds a marker of this script's
# own first, so that a copy that did not happen (an empty box copies nothing)
# is not taken for an earlier one: $1 then holds the marker.
copy_focused_box() {
  start xclip -selection clipboard -i -quiet "$work/marker" >/dev/null 2>&1
  clip_pid=$started
  wait_until 5 clipboard_holds_marker || fail "the clipboard does not take xclip's text"
  xdo key ctrl+a ctrl+c
  wait_until 3 clipboard_taken "$1"
  stop "$clip_pid"
  clip_pid=
}

# A click with the left button at the centre of a unit of the window.
click_unit() { xdo mousemove "${centre_x[$1]}" "${centre_y[$1]}" click 1; }

# Text, then its bytes in hexadecimal, of a file.
show() { printf '"%s" (%s)' "$(<"$1")" "$(od -An -tx1 -v "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')"; }

# --- the X server, the window manager, the service ---------------------------

# Xvfb picks a free display itself (-displayfd) and writes its number once it
# accepts clients; it admits only holders of a fresh cookie and listens on no
# TCP port. The server reads every cookie of its file, whatever display the
# entry names; the clients' file names the display.
cookie=$(mcookie)
touch "$work/server.auth" "$work/xauthority"
xauth -q -f "$work/server.auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
start Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset -auth "$work/server.auth" \
  3>"$work/display" >"$work/xvfb.log" 2>&1
xvfb_pid=$started
display_written() { [[ $(<"$work/display") =~ ^[0-9]+$ ]]; }
wait_until 20 display_written || fail "Xvfb did not start: $(<"$work/xvfb.log")"
DISPLAY=:$(<"$work/display")
export DISPLAY XAUTHORITY=$work/xauthority
xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"
unset WAYLAND_DISPLAY SESSION_MANAGER
# No session bus: nothing is started for one, nothing outside is reached.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus

mkdir -p "$work/config" "$work/cache"
XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache start openbox --sm-disable >"$work/openbox.log" 2>&1
openbox_pid=$started
window_manager_ready() { xdo get_num_desktops >/dev/null 2>&1; }
wait_until 20 window_manager_ready || fail "openbox did not start: $(<"$work/openbox.log")"

# runs "$service": own, the sample service built
start "$service" --port 0 2>"$work/service.log"
service_pid=$started
service_port() { port=$(sed -n 's|^sample-poem-service: listening on http://127\.0\.0\.1:\([0-9]*\)$|\1|p' "$work/service.log") && [[ -n $port ]]; }
wait_until 20 service_port || fail "the sample service did not start: $(<"$work/service.log")"
requests() { grep -c '^GET ' "$work/service.log"; }

# --- the layout the program should show --------------------------------------

# The service's page for the name and the first pick, asked for by hand; its
# poem cut out as the program cuts it: the hidden content value, less the
# characters U+0020..U+007F, four lines of 14 GBK bytes (seven characters
# each, every one of the service's characters being two bytes in GBK).
query=$(printf '%s' "$NAME$FIRST_PICK" | od -An -tx1 -v | tr -d ' \n' | sed 's/../%&/g' | tr a-f A-F)
# shellcheck disable=SC2016 # $0 and $1 are the inner shell's: the port and the query
timeout 10 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$0" &&
  printf "GET /?mywords=%s&type=7 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n" "$1" >&3 && cat <&3' "$port" "$query" \
  >"$work/page" || fail "cannot fetch the sample service's page for $NAME$FIRST_PICK"
page=$(<"$work/page")
after_start=${page#*'<input type="hidden" name="content" value="'}
[[ $after_start != "$page" ]] || fail "the sample service's page has no poem: $page"
poem=$(printf '%s' "${after_start%%' <input type="hidden" name="title"'*}" | LC_ALL=C tr -d '\040-\177')
[[ ${#poem} == 28 && ${poem:0:1} == "$NAME" && ${poem:7:1} == "$FIRST_PICK" ]] ||
  fail "the sample service's poem for $NAME$FIRST_PICK is \"$poem\""
printf '\n\n         %s\n\n     %s，\n\n     %s，\n\n     %s，\n\n     %s。' \
  "$NAME" "${poem:0:7}" "${poem:7:7}" "${poem:14:7}" "${poem:21:7}" >"$work/expected"

# --- the program ---------------------------------------------------------------

# In an ASan build, what AddressSanitizer reports from inside the X libraries'
# own correct calls is suppressed (asan.supp says which and why).
mkdir -m 700 "$work/runtime"
# runs "$program": own, the program built
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime QUORVANE_POEM_SERVICE=http://127.0.0.1:$port \
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}suppressions=$here/asan.supp start "$program" >"$work/program.log" 2>&1
program_pid=$started
wait_until 30 program_window || fail "the program's window did not appear"
wait_until 10 focused_window_is "$window" || fail "the program's window did not get the focus"

# The units' centres on the screen: their places in the stored layout, from
# the window's place. The window must have its stored size, or those places
# would not hold.
stored_rect() { sed -n "/<widget class=\"[A-Za-z]*\" name=\"$1\">/,/<\/rect>/p" "$layout" | sed -n 's/^ *<\(x\|y\|width\|height\)>\([0-9]*\)<.*/\2/p' | tr '\n' ' '; }
read -r _ _ stored_width stored_height <<<"$(stored_rect 窗口)"
geometry=$(xdo getwindowgeometry --shell "$window")
window_x=$(sed -n 's/^X=//p' <<<"$geometry") window_y=$(sed -n 's/^Y=//p' <<<"$geometry")
window_size=$(sed -n 's/^WIDTH=//p' <<<"$geometry")x$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
[[ $window_size == "${stored_width}x$stored_height" ]] ||
  fail "the window is $window_size on the screen, the stored layout says ${stored_width}x$stored_height"
declare -A centre_x centre_y
for unit in name:编辑框推荐 button:按钮EX1 output:编辑框2; do
  read -r x y width height <<<"$(stored_rect "${unit#*:}")"
  [[ -n ${height:-} ]] || fail "no place for ${unit#*:} in $layout"
  centre_x[${unit%%:*}]=$((window_x + x + width / 2))
  centre_y[${unit%%:*}]=$((window_y + y + height / 2))
done

# The name, typed into the name box. xdotool types a character the keyboard
# map lacks by mapping it to a spare key for the moment of the key press; the
# program reads the new map when told of it, which can be after xdotool has
# mapped the key back, and the character is lost. The key is held longer on
# each try (a quarter of --delay), and the box is read back to see what came.
click_unit name
typed=
for attempt in 1 2 3 4 5; do
  xdo key ctrl+a BackSpace
  xdo type --delay $((attempt * 200)) "$NAME"
  copy_focused_box "$work/name"
  if [[ $(<"$work/name") == "$NAME" ]]; then
    typed=$attempt
    break
  fi
  echo "note: typing $NAME, the name box read back $(show "$work/name"); typing it again" >&2
done
[[ -n $typed ]] || fail "typing $NAME did not reach the name box in 5 tries"

# The button: the poem for the name, laid out.
click_unit button
click_unit output
output_is_expected() {
  copy_focused_box "$work/output"
  cmp -s "$work/output" "$work/expected"
}
wait_until 15 output_is_expected ||
  fail "after the click with $NAME the output box holds $(show "$work/output"); expected $(show "$work/expected")"
asked=$(requests)

# An empty name: the message box, titled as the program titles it, answered
# with Enter; no request, and the output box exactly as it was.
click_unit name
xdo key ctrl+a BackSpace
click_unit button
wait_until 10 window_titled "$BOX_TITLE" || fail "no message box titled $BOX_TITLE after the click with an empty name"
wait_until 10 focused_window_is "$found" || fail "the message box did not get the focus"
xdo key Return
wait_until 10 no_window_titled "$BOX_TITLE" || fail "Enter did not close the message box"
wait_until 10 focused_window_is "$window" || fail "the program's window did not get the focus back"
[[ $(requests) == "$asked" ]] || fail "the click with an empty name asked the service: $(tail -n 1 "$work/service.log")"
click_unit output
copy_focused_box "$work/output"
cmp -s "$work/output" "$work/expected" ||
  fail "after the click with an empty name the output box holds $(show "$work/output"); it held $(show "$work/expected")"

# Esc ends the program, with status 0.
xdo key Escape
program_ended() { ! running "$program_pid"; }
wait_until 30 program_ended || fail "Esc did not end the program"
wait "$program_pid"
status=$?
program_pid=
[[ $status == 0 ]] || fail "the program ended with status $status after Esc"

echo "x11_end_to_end: poem, empty name and Esc checked on display $DISPLAY ($NAME typed in $typed attempt(s), $SECONDS s)"
