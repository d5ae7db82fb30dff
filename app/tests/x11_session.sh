#!/usr/bin/env bash
# Starts duogrid on a fresh alias in its own Xvfb, adds masters and details with the
# mouse and keyboard as a person would, closes the window, and checks the table files.
# Usage: x11_session.sh DUOGRID DUOGRID_ADMIN [SCREENSHOT.png]
set -euo pipefail
program=$1 admin=$2 screenshot=${3:-}
. "$(dirname "$0")/x11_common.sh"
"$admin" demo DB --empty >/dev/null
start_display 1024x768

start_program() {
  "$program" >"$work/out.txt" 2>&1 &
  program_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1) || fail "no window"
  client_origin "$window"
}

start_program
type_into_edit $edtM_Name "Alice"; click_at $btnAddM_Name
type_into_edit $edtC_Info "first note"; click_at $btnAddC_Info
type_into_edit $edtM_Name "Bob"; click_at $btnAddM_Name
type_into_edit $edtC_Info "bob note"; click_at $btnAddC_Info
click_at $master_first_row  # select Alice again
type_into_edit $edtC_Info "second note"; click_at $btnAddC_Info
[ -n "$screenshot" ] && import -window root "$screenshot"
close_window

[ "$(sql Main.db 'SELECT M_Name FROM Main ORDER BY M_Name')" = $'Alice\nBob' ] ||
  fail "masters: $(sql Main.db 'SELECT * FROM Main')"
expected=$'Alice|first note\nBob|bob note\nAlice|second note'
[ "$(sql Child.db 'SELECT C_Name, C_Info FROM Child ORDER BY rowid')" = "$expected" ] ||
  fail "details: $(sql Child.db 'SELECT * FROM Child')"

# A record typed into the grid and posted by moving off it is written; one typed and
# left unposted is dropped when the window closes.
start_program
click_at $master_first_row
xdotool key Insert
xdotool type --delay 20 "Carol"
xdotool key Return Down
sleep 0.2
xdotool key Insert
xdotool type --delay 20 "Unposted"
xdotool key Return
sleep 0.2
close_window
[ "$(sql Main.db 'SELECT M_Name FROM Main ORDER BY M_Name')" = $'Alice\nBob\nCarol' ] ||
  fail "masters after the grid session: $(sql Main.db 'SELECT * FROM Main')"
[ "$(sql Main.db 'PRAGMA integrity_check')" = "ok" ] || fail "Main.db is damaged"

# A signal (a session logging out, kill, Ctrl+C) ends the program as closing its window
# does: exit code 0, the tables closed (no -wal or -shm left), an unposted record dropped.
for signal in TERM INT HUP; do
  start_program
  xdotool mousemove 0 0  # off the row: a --sync move to where the pointer is waits long
  click_at $master_first_row
  xdotool key Insert
  xdotool type --delay 20 "Unposted $signal"
  xdotool key Return
  sleep 0.2
  kill -"$signal" "$program_pid"
  for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program_pid" 2>/dev/null && fail "SIG$signal did not end the program"
  wait "$program_pid" || fail "SIG$signal: exit code $?: $(cat "$work/out.txt")"
  for file in Main.db-wal Main.db-shm Child.db-wal Child.db-shm; do
    [ ! -e "$work/DB/$file" ] || fail "SIG$signal left $file behind"
  done
  [ "$(sql Main.db "SELECT count(*) FROM Main WHERE M_Name LIKE 'Unposted%'")" = 0 ] ||
    fail "SIG$signal posted the unposted record"
done
