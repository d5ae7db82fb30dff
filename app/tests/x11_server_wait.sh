#!/usr/bin/env bash
# Duogrid on the test server while another session holds the master table's lock, in its
# own Xvfb: a post waits about a second, and meanwhile a window that covered it and went
# away is painted over with the program's own pixels before the wait is over; closing
# the window during such a wait ends the program without a box, and a SIGTERM ends it at
# once with the statement cancelled. Skipped without the test server (exit 77).
# Usage: x11_server_wait.sh DUOGRID DUOGRID_ADMIN
set -euo pipefail
program=$1 admin=$2
host=${DUOGRID_TEST_PGHOST:-}
[ -n "$host" ] || { echo "no test server: run the tests through ./scripts/test"; exit 77; }
schema="x11_wait_$$"
psql_() { psql -h "$host" -d duogrid -U duogrid -X -q -At -v ON_ERROR_STOP=1 "$@"; }
. "$(dirname "$0")/x11_common.sh"
trap 'psql_ -c "DROP SCHEMA IF EXISTS \"$schema\" CASCADE" >/dev/null 2>&1 || true; cleanup' EXIT
export PGOPTIONS="-c search_path=$schema"
psql_ -c "CREATE SCHEMA \"$schema\""
"$admin" alias set DB --driver postgres --host "$host" --database duogrid --user duogrid >/dev/null
"$admin" demo DB --empty >/dev/null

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

start_program() {
  "$program" >"$work/out.txt" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1) || fail "no window"
  client_origin "$window"
  # Writes to Main wait for this session's lock for 4 s; reads go on.
  psql_ -c 'BEGIN; LOCK TABLE "Main" IN SHARE MODE; SELECT pg_sleep(4); COMMIT' >/dev/null &
  holder=$!
  sleep 0.3
  type_into_edit $edtM_Name "Zed"
  xdotool mousemove --sync $((origin_x + ${btnAddM_Name% *})) $((origin_y + ${btnAddM_Name#* })) click 1 &
  sleep 0.2
}
ended_within() {  # SECONDS: the program ended by then, with exit code 0
  for _ in $(seq $(($1 * 20))); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not end: $(boxes) box(es) up"
  wait "$program_pid" || fail "the program ended with exit code $?"
}

# Covered during the wait, then uncovered: the window paints before the post gives up.
start_program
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
sleep 0.3
close_window
wait "$holder"

# Closed during the wait: it ends once the wait is over, without a box.
start_program
wmctrl -c Form1
ended_within 5
grep -q "Table is busy" "$work/out.txt" || fail "the failed post was not told on stderr: $(cat "$work/out.txt")"
wait "$holder"

# A SIGTERM during the wait cancels the statement at once.
start_program
kill -TERM "$program_pid"
ended_within 5
grep -q "canceling statement due to user request" "$work/out.txt" || fail "not cancelled: $(cat "$work/out.txt")"
wait "$holder"
[ -z "$(psql_ -c 'SELECT * FROM "Main"')" ] || fail "a post that failed was stored"
echo "ok: painted during the wait; closing and SIGTERM during it ended the program"
