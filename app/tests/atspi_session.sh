#!/usr/bin/env bash
# The real duogrid read as a screen reader reads it: its own Xvfb, a private D-Bus session
# bus, the AT-SPI bus and registry, and Qt's bridge forced on; atspi_check.py reads the
# window (a frame; the grid a table with its header, cells and current cell, which a key
# press moves), asks every question of the table of a grid holding more names than it
# shows, reads the cell editor and the find box and where the focus lands, and a start-up
# error box (an alert reading the message, OK focused); then the login dialog of a small
# program on the same layers, whose password field tells nothing of what is typed.
# Usage: atspi_session.sh DUOGRID DUOGRID_ADMIN SHELL_PROGRAM
set -euo pipefail
program=$1 admin=$2 shell=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/x11_common.sh"

has_owner() {  # has_owner BUS-OPTION NAME (asking does not start the service)
  dbus-send "$1" --print-reply=literal --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:"$2" 2>/dev/null | grep -q true
}

export XDG_RUNTIME_DIR=$work/xdg XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
"$admin" demo DB --empty >/dev/null
sqlite3 "$work/DB/Main.db" "INSERT INTO Main VALUES ('Anna'), ('Bert'), ('Clara');"
sqlite3 "$work/DB/Child.db" "INSERT INTO Child VALUES ('Anna', 'first line'), ('Bert', 'his line');"

start_display 1280x1024
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/bus" || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
/usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 >/dev/null 2>&1 &
pids+=($!)
a11y_address() {
  has_owner --session org.a11y.Bus || return 1
  a11y=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ') && [ -n "$a11y" ]
}
wait_for 10 a11y_address || fail "the AT-SPI bus did not come up"
AT_SPI_BUS_ADDRESS=$a11y /usr/libexec/at-spi2-registryd >/dev/null 2>&1 &
pids+=($!)
wait_for 10 has_owner --bus="$a11y" org.a11y.atspi.Registry || fail "no AT-SPI registry"

run_and_check() {  # CHECK ARGS...: the program started, read by atspi_check.py, ended
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 ${run:-"$program"} >"$work/out.txt" 2>&1 &
  local pid=$! rc=0
  timeout 60 /usr/bin/python3 "$here/atspi_check.py" "$pid" "$@" || rc=$?
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$rc" -eq 0 ] || fail "$1 (the program said: $(cat "$work/out.txt"))"
}

run_and_check window
# Eight names, five shown: every question of the table at the top and after Ctrl+End.
names=Anna,Bert,Clara,David,Emil,Frieda,Gustav,Hanna
sqlite3 "$work/DB/Main.db" "DELETE FROM Main; INSERT INTO Main VALUES $(echo "$names" | sed "s/\([^,]*\)/('\1')/g");"
for check in sweep boxes focus; do run_and_check "$check" "$names"; done
run="$shell login" run_and_check password "s3cr!tW0rd"
# Without Child.db, opening tblChild fails before the window shows: the engine's message.
rm "$work/DB/Child.db"
run_and_check startbox "Table does not exist
Table: Child.db
File: $work/DB/Child.db."
echo "ok: the window, every question of the grid's table, its editor, find box and focus, the start-up box and a silent password field read through AT-SPI"
