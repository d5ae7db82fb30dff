#!/usr/bin/env bash
# The whole window by keyboard only, the real duogrid under Xvfb and openbox: from the
# start (the focus in dbGrdMain), Ctrl+Tab out of the grids to edtM_Name, a master added
# with btnAddM_Name, a line with edtC_Info and btnAddC_Info, back into the master grid
# with Shift+Tab and Ctrl+Shift+Tab, another master chosen there, F6 into the detail grid
# and on to edtC_Info, a line added to that master; then the tables read back with sqlite3.
# Usage: x11_keyboard_walk.sh DUOGRID DUOGRID_ADMIN
set -euo pipefail
program=$1 admin=$2
. "$(dirname "$0")/x11_common.sh"
"$admin" demo DB --empty >/dev/null
sqlite3 "$work/DB/Main.db" "INSERT INTO Main VALUES ('Anna'), ('Bert');"
start_display 1280x1024

"$program" >"$work/out.txt" 2>&1 &
program_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1) || fail "no window"
for _ in $(seq 100); do
  [ "$(active_window)" = "$window" ] && break
  sleep 0.05
done
sleep 0.3
keys() { xdotool key --delay 60 "$@"; sleep 0.2; }
type_text() { xdotool key ctrl+a; xdotool type --delay 20 "$1"; sleep 0.1; }

keys ctrl+Tab ctrl+Tab            # dbGrdMain -> dbGrdChild -> edtM_Name
type_text "Dora"
keys Tab space                    # btnAddM_Name: Dora is added and current
keys Tab                          # edtC_Info
type_text "dora line"
keys Tab space                    # btnAddC_Info: a line under Dora
keys shift+Tab shift+Tab shift+Tab shift+Tab   # back to edtM_Name, then into dbGrdChild
keys ctrl+shift+Tab               # out of dbGrdChild into dbGrdMain
keys Up                           # Bert
keys F6 ctrl+Tab Tab Tab          # F6: dbGrdChild; edtM_Name, btnAddM_Name, edtC_Info
type_text "bert line"
keys Tab space                    # btnAddC_Info: a line under Bert
close_window

[ "$(sql Main.db 'SELECT M_Name FROM Main ORDER BY M_Name')" = $'Anna\nBert\nDora' ] ||
  fail "masters: $(sql Main.db 'SELECT * FROM Main')"
[ "$(sql Child.db 'SELECT C_Name, C_Info FROM Child ORDER BY rowid')" = $'Dora|dora line\nBert|bert line' ] ||
  fail "lines: $(sql Child.db 'SELECT * FROM Child')"
echo "ok: a master and two lines added by keyboard alone"
