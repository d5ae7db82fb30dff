#!/usr/bin/env bash
# The real duogrid ended by SIGTERM after a failure, in its own Xvfb: after browsing a
# Child.db damaged past its first pages (a Down onto a name whose first line cannot be
# read, the error box dismissed), and after a start whose Child.db is not a database at
# all. Each time the program ends with exit code 0, says nothing on stderr about an
# exception, and leaves no -wal or -shm beside the tables.
# Usage: x11_failure_exit.sh DUOGRID DUOGRID_ADMIN
set -euo pipefail
program=$1 admin=$2
. "$(dirname "$0")/x11_common.sh"
start_display 1024x768

# The tables as the README makes them by hand, with 300 lines for each of three names.
mkdir -p "$work/DB"
sql Main.db "PRAGMA journal_mode=WAL;
  CREATE TABLE Main (M_Name VARCHAR(30) NOT NULL COLLATE NOCASE PRIMARY KEY);
  INSERT INTO Main VALUES ('Anna'), ('Bernd'), ('Clara');" >/dev/null
sql Child.db "PRAGMA journal_mode=WAL;
  CREATE TABLE Child (C_Name VARCHAR(30), C_Info VARCHAR(80));
  CREATE INDEX indC_Name ON Child (C_Name COLLATE NOCASE);
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
  INSERT INTO Child SELECT name, name || ' line ' || i || ' ' || hex(randomblob(10))
    FROM n, (SELECT 'Anna' AS name UNION ALL SELECT 'Bernd' UNION ALL SELECT 'Clara') ORDER BY name, i;" >/dev/null

# 40 bytes of the table page that holds Bernd's first line (the 301st record) overwritten.
page=$(sql Child.db "SELECT pageno FROM (SELECT pageno, sum(ncell) OVER (ORDER BY path) AS upto
  FROM dbstat WHERE name = 'Child' AND pagetype = 'leaf') WHERE upto >= 301 LIMIT 1")
size=$(sql Child.db "PRAGMA page_size")
[ "$page" -gt 2 ] || fail "Bernd's first line is on page $page, not past the first pages"
printf '\245%.0s' $(seq 40) | dd of="$work/DB/Child.db" bs=1 seek=$(((page - 1) * size + 2)) conv=notrunc 2>/dev/null
sql Child.db "SELECT * FROM Child WHERE C_Name = 'Anna' LIMIT 5" >/dev/null || fail "Anna's first lines do not read"
! sql Child.db "SELECT * FROM Child WHERE C_Name = 'Bernd' LIMIT 1" >/dev/null 2>&1 || fail "Bernd's first line reads"

box_named() {  # waits for the error box
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name '^duogrid$' 2>/dev/null | head -n 1 && return 0
    sleep 0.05
  done
  return 1
}

ends_cleanly() {  # what: SIGTERM ends the program with 0 and leaves no -wal or -shm
  kill -TERM "$program_pid"
  for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program_pid" 2>/dev/null && fail "$1: SIGTERM did not end the program"
  local code=0
  wait "$program_pid" || code=$?
  [ "$code" = 0 ] || fail "$1: exit code $code: $(cat "$work/out.txt")"
  ! grep -qi "terminate\|exception" "$work/out.txt" || fail "$1: $(cat "$work/out.txt")"
  for file in Main.db-wal Main.db-shm Child.db-wal Child.db-shm; do
    [ ! -e "$work/DB/$file" ] || fail "$1: $file left behind"
  done
}

"$program" >"$work/out.txt" 2>&1 &
program_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1) || fail "no window"
client_origin "$window"
click_at $master_first_row  # Anna: her first lines read
xdotool key Down            # Bernd: his first line cannot be read
box=$(box_named) || fail "no error box for the damaged page"
xdotool windowactivate --sync "$box" key Return
sleep 0.6  # a few change checks try the read again, and fail again
ends_cleanly "after the damaged page"

printf 'not a table file, just text of some length\n' >"$work/DB/Child.db"
"$program" >"$work/out.txt" 2>&1 &
program_pid=$!
box=$(box_named) || fail "no error box for a Child.db that is no database"
xdotool windowactivate --sync "$box" key Return
timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' >/dev/null || fail "no window after the box"
ends_cleanly "after a failed open"
