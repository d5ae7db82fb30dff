#!/usr/bin/env bash
# Duogrid while another session holds the master table's lock, on either driver, in its
# own Xvfb: a post waits about a second, and meanwhile a window that covered it and went
# away is painted over with the program's own pixels before the wait is over. Closing the
# window during such a wait, or a SIGTERM, ends the program at once: the waiting statement
# is given up (on a server, cancelled), nothing is posted, no box shows, the exit code is
# 0 and no -wal or -shm is left. What was typed during a wait acts once it is over.
# Usage: x11_wait.sh DUOGRID DUOGRID_ADMIN sqlite|postgres (postgres: skipped, exit 77,
# without the test server)
set -euo pipefail
program=$1 admin=$2 driver=$3
. "$(dirname "$0")/x11_common.sh"
if [ "$driver" = postgres ]; then
  host=${DUOGRID_TEST_PGHOST:-}
  [ -n "$host" ] || { echo "no test server: run the tests through ./scripts/test"; exit 77; }
  schema="x11_wait_$$"
  psql_() { psql -h "$host" -d duogrid -U duogrid -X -q -At -v ON_ERROR_STOP=1 "$@"; }
  trap 'psql_ -c "DROP SCHEMA IF EXISTS \"$schema\" CASCADE" >/dev/null 2>&1 || true; cleanup' EXIT
  export PGOPTIONS="-c search_path=$schema"
  psql_ -c "CREATE SCHEMA \"$schema\""
  "$admin" alias set DB --driver postgres --host "$host" --database duogrid --user duogrid >/dev/null
  stored() { psql_ -c 'SELECT "M_Name" FROM "Main" ORDER BY 1'; }
  lock_client() { psql_ >/dev/null; }
  lock='BEGIN; LOCK TABLE "Main" IN SHARE MODE;'  # writes to Main wait; reads go on
  stopped='canceling statement due to user request'
else
  stored() { sql Main.db 'SELECT M_Name FROM Main ORDER BY 1'; }
  lock_client() { sqlite3 "$work/DB/Main.db" >/dev/null; }
  lock='BEGIN IMMEDIATE;'
  stopped='Table is busy'
fi
"$admin" demo DB --empty >/dev/null
hold_lock() {  # SECONDS: from now until the file let-go exists (or the test's folder is gone), then SECONDS more
  { echo "$lock"; until [ -e "$work/let-go" ] || [ ! -d "$work" ]; do sleep 0.02; done; sleep "$1"; echo "COMMIT;"; } |
    lock_client
}

start_display 1024x768
display -geometry +0+0 -title cover -size 1024x768 xc:red 2>/dev/null &
pids+=($!)
cover=$(timeout 20 xdotool search --sync --onlyvisible --name '^cover$' | head -n 1) || fail "no covering window"
xdotool windowunmap --sync "$cover"
red_in() {  # percent of the program's client area that is red
  import -window root -crop "696x480+$origin_x+$origin_y" "$work/shot.png" 2>/dev/null
  convert "$work/shot.png" -fill black +opaque red -fill white -opaque red -format "%[fx:int(mean*100)]" info:
}
boxes() { xdotool search --onlyvisible --name '^duogrid$' 2>/dev/null | wc -l; }

# The program started, "Zed" typed, and Add clicked while the lock is held until the
# file let-go exists (and then for $1 seconds more): the post waits.
start_program() {
  rm -f "$work/let-go"
  "$program" >"$work/out.txt" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1) || fail "no window"
  client_origin "$window"
  type_into_edit $edtM_Name "Zed"
  hold_lock "$1" &
  holder=$!
  sleep 0.3
  xdotool mousemove --sync $((origin_x + ${btnAddM_Name% *})) $((origin_y + ${btnAddM_Name#* })) click 1 &
  sleep 0.2
}
let_go() { touch "$work/let-go"; wait "$holder"; }
ended_within() {  # SECONDS: the program ended by then, with exit code 0
  for _ in $(seq $(($1 * 20))); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not end: $(boxes) box(es) up"
  wait "$program_pid" || fail "the program ended with exit code $?: $(cat "$work/out.txt")"
}
ended_cleanly() {  # CASE: the waiting statement given up, nothing posted, nothing left
  grep -q "$stopped" "$work/out.txt" || fail "$1: the wait was not given up: $(cat "$work/out.txt")"
  [ -z "$(stored)" ] || fail "$1: the post was stored: $(stored)"
  [ "$driver" = postgres ] || [ -z "$(ls "$work/DB" | grep -E -- '-(wal|shm)$')" ] || fail "$1: left $(ls "$work/DB")"
}

# Covered during the wait, then uncovered: the window paints before the post gives up.
start_program 0
xdotool windowmap --sync "$cover"
xdotool windowraise "$cover"
sleep 0.1
[ "$(red_in)" -ge 90 ] || fail "the window was not covered"
xdotool windowunmap --sync "$cover"
painted=no
for _ in $(seq 40); do
  [ "$(boxes)" -gt 0 ] && break
  [ "$(red_in)" -eq 0 ] && { painted=yes; break; }
done
[ $painted = yes ] || fail "the window showed the covering window's pixels until the wait was over"
timeout 5 xdotool search --sync --onlyvisible --name '^duogrid$' >/dev/null || fail "no box after the wait"
xdotool key Return
let_go
close_window

# Closed during the wait: the wait is given up at once. The lock goes 0.6 s after the
# close, before the wait would have run out: a program that went on waiting would post.
start_program 0.6
wmctrl -c Form1
let_go
ended_within 5
ended_cleanly "closed during the wait"

# A SIGTERM during the wait: the same.
start_program 0.6
kill -TERM "$program_pid"
let_go
ended_within 5
ended_cleanly "SIGTERM during the wait"
echo "ok ($driver): painted during the wait; closing and SIGTERM during it ended the program at once"
