# Sourced by the end-to-end scripts: a scratch folder with the alias DB in it, a display
# of their own (Xvfb picks a free number) with openbox managing it, and the ways a person
# drives the window (clicks and typing at the window description's places, closing it).
# What was started here is ended by pid on exit, the last started first. Needs `program`
# and `admin` set first.
work=$(mktemp -d)
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
wait_for() {  # wait_for SECONDS COMMAND...
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ "$SECONDS" -ge "$end" ] && return 1; sleep 0.05; done
}

export DUOGRID_ENGINE_CONFIG=$work/engine.conf
"$admin" alias set DB --path "$work/DB" >/dev/null

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

start_display() {  # WIDTHxHEIGHT
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
  pids+=($!)
  wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display")"
  openbox >/dev/null 2>&1 &
  pids+=($!)
  # The window manager is up once it has announced itself on the root window.
  wait_for 10 wm_running || fail "no window manager"
  unset QT_QPA_PLATFORM QT_SCALE_FACTOR
}

active_window() { printf '%d' "$(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}')"; }

# origin_x, origin_y: the client area's top left on the screen (xdotool's own geometry
# adds the frame twice). The window is placed again once it is framed: this waits until
# it stays put.
client_origin() {  # WINDOW
  local last="" now=""
  for _ in $(seq 50); do
    now=$(xwininfo -id "$1" | awk '/Absolute upper-left [XY]/ {printf "%s ", $4}')
    [ -n "$last" ] && [ "$now" = "$last" ] && break
    last=$now
    sleep 0.2
  done
  read -r origin_x origin_y <<<"$now"
}

click_at() {  # x y in the window's client area (client_origin first)
  xdotool mousemove --sync $((origin_x + $1)) $((origin_y + $2)) click 1
  sleep 0.2
}

type_into_edit() {  # x y text
  click_at "$1" "$2"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$3"
  sleep 0.1
}

# Positions of the controls in the window description (centres).
edtM_Name="388 90"; btnAddM_Name="376 124"; edtC_Info="388 226"; btnAddC_Info="376 268"
master_first_row="60 106"

close_window() {  # the main window closed as a user closes it; the program (program_pid) must end with 0
  wmctrl -c Form1
  for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not end when its window was closed"
  wait "$program_pid" || fail "the program ended with exit code $?: $(cat "$work/out.txt")"
}

sql() { sqlite3 -batch -noheader "$work/DB/$1" "$2"; }  # TABLE-FILE STATEMENT
