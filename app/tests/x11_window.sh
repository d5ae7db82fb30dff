#!/usr/bin/env bash
# The window as the window manager shows it, with the real duogrid under Xvfb and openbox:
# its frame where and as large as described after a start-up error box (many starts:
# the frame is known only once the window manager has framed the window), moved onto
# the screen under QT_SCALE_FACTOR where the design does not fit, and an error box that
# cannot be lost (transient for the window, back at once when minimised, in front again
# when the blocked window is clicked).
# Usage: x11_window.sh DUOGRID DUOGRID_ADMIN [STARTS]
set -euo pipefail
program=$1 admin=$2 starts=${3:-12}
. "$(dirname "$0")/x11_common.sh"
"$admin" demo DB >/dev/null
start_display 1280x1024

window_named() {  # the id of the visible window with this exact name, waited for
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

frame_of() {  # "x y width height" of the window's frame: the client and _NET_FRAME_EXTENTS
  local x y w h l r t b
  read -r x y w h <<<"$(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')"
  read -r l r t b <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

settled_frame() {  # the frame once it has stayed put for a while
  local last="" now=""
  for _ in $(seq 40); do
    now=$(frame_of "$1" 2>/dev/null) || now=""
    [ -n "$now" ] && [ "$now" = "$last" ] && { echo "$now"; return; }
    last=$now
    sleep 0.25
  done
  echo "$now"
}

start() {  # start [ENV=VALUE...]: the program, its pid in program_pid
  env "$@" "$program" >"$work/out.txt" 2>&1 &
  program_pid=$!
}

stop() {
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
}

# 1. After a start-up error box (Child.db missing), every time.
mv "$work/DB/Child.db" "$work/Child.db"
for i in $(seq "$starts"); do
  start
  box=$(window_named Duogrid) || fail "start $i: no start-up error box"
  sleep "0.$((RANDOM % 4))"
  xdotool windowactivate --sync "$box" key Return
  form=$(window_named Form1) || fail "start $i: no window after the box"
  frame=$(settled_frame "$form")
  [ "$frame" = "192 114 696 480" ] || fail "start $i: the frame is at $frame, not 192 114 696 480"
  stop
done
mv "$work/Child.db" "$work/DB/Child.db"

# 2. Scaled: where the design fits on an axis it stays, otherwise the frame moves onto the
#    screen; the layout is scaled, and made no larger than the screen (1280 wide here).
check_scaled() {  # factor expected-x expected-y (device pixels, within 1 for rounding)
  start QT_SCALE_FACTOR="$1"
  local form x y w h
  form=$(window_named Form1) || fail "scale $1: no window"
  read -r x y w h <<<"$(settled_frame "$form")"
  [ $((x - $2)) -ge -1 ] && [ $((x - $2)) -le 1 ] && [ $((y - $3)) -ge -1 ] && [ $((y - $3)) -le 1 ] ||
    fail "scale $1: the frame is at $x,$y, not $2,$3"
  local least
  least=$(awk -v f="$1" 'BEGIN {w = 696 * f; if (w > 1280) w = 1280; printf "%d", w - 3}')  # rounding of the frame's parts
  [ "$w" -ge "$least" ] || fail "scale $1: the frame is $w wide, less than $least"
  [ "$w" -le 1280 ] || fail "scale $1: the frame is $w wide, wider than the screen"
  stop
}
check_scaled 1.5 236 171   # 192*1.5 + 696*1.5 > 1280: moved left to fit; y as designed
check_scaled 2 0 64        # wider than the screen: at its left; moved up to fit in height

# 3. The error box of a failed add (the name is there already) cannot be lost.
start
form=$(window_named Form1) || fail "no window"
client_origin "$form"
click_at $btnAddM_Name   # adds "edtM_Name", the edit's first text
click_at $btnAddM_Name   # again: a duplicate name
box=$(window_named Duogrid) || fail "no error box for the duplicate name"
transient=$(xprop -id "$box" WM_TRANSIENT_FOR | awk '{print $NF}')
[ "$((transient))" = "$form" ] || fail "the box is transient for $transient, not the window $form"
state() { xprop -id "$box" WM_STATE | awk '/window state/ {print $3}'; }
box_in_front() {  # what: the box is shown and the active window again
  for _ in $(seq 60); do [ "$(state)" = Normal ] && [ "$(active_window)" = "$box" ] && return; sleep 0.05; done
  fail "$1 left the box behind (state $(state), active $(active_window), box $box, window $form)"
}
xdotool windowminimize "$box"
box_in_front "minimising the box"
sleep 0.5          # a person looks, then clicks the blocked window
click_at 200 40
box_in_front "clicking the blocked window"
# The input focus given to the blocked window past the window manager, as a window
# manager that does not know the box blocks it would.
xdotool windowfocus "$form"
box_in_front "focusing the blocked window"
xdotool key Return  # the box has the focus: OK closes it
for _ in $(seq 40); do xdotool search --onlyvisible --name '^Duogrid$' >/dev/null 2>&1 || break; sleep 0.05; done
xdotool search --onlyvisible --name '^Duogrid$' >/dev/null 2>&1 && fail "Return did not close the box"
stop
echo "ok: $starts starts after a box, two scales, the box kept in front"
