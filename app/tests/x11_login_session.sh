#!/usr/bin/env bash
# Duogrid on a server alias whose user logs in with a password, in its own Xvfb: the
# "Database Login" dialog comes, the password is typed into it, a master and a line are
# added with the mouse and keyboard, and psql reads them back. Runs on the test server
# that scripts/test starts (DUOGRID_TEST_PGHOST); without one it is skipped (exit 77).
# Usage: x11_login_session.sh DUOGRID DUOGRID_ADMIN
set -euo pipefail
program=$1 admin=$2
host=${DUOGRID_TEST_PGHOST:-}
[ -n "$host" ] || { echo "no test server: run the tests through ./scripts/test"; exit 77; }
schema="x11_login_$$"
psql_as() { psql -h "$host" -d duogrid -U "$1" -X -q -At -v ON_ERROR_STOP=1 "${@:2}"; }
. "$(dirname "$0")/x11_common.sh"
trap 'psql_as duogrid -c "DROP SCHEMA IF EXISTS \"$schema\" CASCADE" >/dev/null 2>&1 || true; cleanup' EXIT

# The tables, made by the superuser's alias; the program's alias logs in as duogrid_login.
export PGOPTIONS="-c search_path=$schema" PGPASSFILE=$work/none
psql_as duogrid -c "CREATE SCHEMA \"$schema\"; GRANT USAGE ON SCHEMA \"$schema\" TO duogrid_login"
"$admin" alias set Owner --driver postgres --host "$host" --database duogrid --user duogrid >/dev/null
"$admin" demo Owner --empty >/dev/null
psql_as duogrid -c "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA \"$schema\" TO duogrid_login"
"$admin" alias set DB --driver postgres --host "$host" --database duogrid --user duogrid_login >/dev/null
password=$(cat "$host/login-password")

start_display 1024x768

"$program" >"$work/out.txt" 2>&1 &
program_pid=$!
pids+=("$program_pid")
login=$(timeout 20 xdotool search --sync --onlyvisible --name '^Database Login$' | head -n 1) || fail "no login dialog"
xdotool windowactivate --sync "$login" 2>/dev/null || true
sleep 0.3
xdotool type --delay 20 -- "$password"  # "--": a password may begin with "-"
xdotool key Return
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1) || fail "no window after the login"
xdotool search --onlyvisible --name '^Database Login$' >/dev/null && fail "the login dialog came again"
client_origin "$window"

type_into_edit $edtM_Name "Alice"; click_at $btnAddM_Name
type_into_edit $edtC_Info "first note"; click_at $btnAddC_Info
close_window

[ "$(psql_as duogrid -c 'SELECT "M_Name" FROM "Main"')" = "Alice" ] || fail "masters: $(psql_as duogrid -c 'TABLE "Main"')"
[ "$(psql_as duogrid -c 'SELECT "C_Name", "C_Info" FROM "Child"')" = "Alice|first note" ] ||
  fail "details: $(psql_as duogrid -c 'TABLE "Child"')"
grep -q -- "$password" "$work/out.txt" "$work/engine.conf" && fail "the password was written out"
echo "ok: logged in through the dialog, added a master and a line, read back with psql"
