#!/usr/bin/env bash
# What a new user meets in the first minutes, each case as a person would run it:
# - ./scripts/run without a display says so and builds nothing;
# - scripts/deps with packages missing, not root and without sudo, says to run it as root;
# - the program started without XDG_RUNTIME_DIR prints nothing;
# - scripts/test-server run as root from a folder the user nobody may not enter prints nothing.
# Usage: first_minutes_test.sh SOURCE_DIR DUOGRID DUOGRID_ADMIN
set -uo pipefail
source_dir=$1
program=$2
admin=$3
work="$(mktemp -d)"
chmod 755 "$work"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# A folder of commands that stand in for real ones; each records that it was called.
stand_in() {  # folder name script
  mkdir -p "$1"
  printf '#!/bin/sh\necho "$0 $*" >>%q/called\n%s\n' "$work" "$3" >"$1/$2"
  chmod +x "$1/$2"
}

run_without_display() {
  local bin="$work/run-bin"
  stand_in "$bin" cmake 'exit 1'
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$bin:$PATH" DUOGRID_BUILD_DIR="$work/run-build" \
    "$source_dir/scripts/run" >"$work/run.out" 2>"$work/run.err"
  local status=$?
  [ "$status" -eq 1 ] || fail "scripts/run without a display exited with $status, not 1"
  grep -q "No display is available" "$work/run.err" || fail "scripts/run without a display does not say so: $(cat "$work/run.err")"
  grep -q "scripts/run --headless" "$work/run.err" || fail "scripts/run without a display does not point to --headless"
  ! grep -q cmake "$work/called" 2>/dev/null || fail "scripts/run without a display started building first"
  [ ! -e "$work/run-build" ] || fail "scripts/run without a display made its build folder"
}

deps_without_sudo() {
  local bin="$work/deps-bin" tool
  mkdir -p "$bin"
  for tool in bash env grep sort cat mktemp rm dirname; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
  stand_in "$bin" id 'echo 1000'
  stand_in "$bin" dpkg-query 'exit 1'  # nothing is installed
  PATH="$bin" "$source_dir/scripts/deps" build >"$work/deps.out" 2>"$work/deps.err"
  local status=$?
  [ "$status" -eq 1 ] || fail "scripts/deps without sudo exited with $status, not 1"
  grep -q "sudo is not installed" "$work/deps.err" || fail "scripts/deps does not say that sudo is missing: $(cat "$work/deps.err")"
  grep -q "as root.*su -c '$source_dir/scripts/deps build'" "$work/deps.err" ||
    fail "scripts/deps does not say to run it as root: $(cat "$work/deps.err")"
  grep -q "libsqlite3-dev" "$work/deps.err" || fail "scripts/deps does not name the missing packages"
  ! grep -q "command not found" "$work/deps.err" || fail "scripts/deps says: $(cat "$work/deps.err")"
}

program_without_runtime_folder() {
  export DUOGRID_ENGINE_CONFIG="$work/engine.conf"
  "$admin" alias set DB --path "$work/tables" >/dev/null && "$admin" demo DB >/dev/null || { fail "no demo tables"; return; }
  Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  local tries
  for ((tries = 100; tries > 0; tries--)); do [ -s "$work/display" ] && break; sleep 0.1; done
  local display=":$(tr -d '\n' <"$work/display")"
  env -u XDG_RUNTIME_DIR DISPLAY="$display" "$program" >"$work/program.out" 2>"$work/program.err" &
  local pid=$!
  pids+=("$pid")
  # The window mapped means Qt has started; its notices come before that.
  DISPLAY="$display" timeout 60 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null ||
    fail "the program's window did not show"
  kill -TERM "$pid"
  wait "$pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "the program ended with $status after SIGTERM"
  [ ! -s "$work/program.out" ] && [ ! -s "$work/program.err" ] ||
    fail "the program without XDG_RUNTIME_DIR printed: $(cat "$work/program.out" "$work/program.err")"
}

server_from_a_closed_folder() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "test-server from a closed folder: not root, so the server runs as yourself; nothing to try"
    return
  fi
  local closed="$work/closed" server="$work/server"
  mkdir -m 700 "$closed" "$server"
  (cd "$closed" && "$source_dir/scripts/test-server" start "$server") >"$work/server.out" 2>"$work/server.err" ||
    fail "test-server did not start: $(cat "$work/server.err")"
  (cd "$closed" && "$source_dir/scripts/test-server" stop "$server") >>"$work/server.out" 2>>"$work/server.err" ||
    fail "test-server did not stop"
  [ ! -s "$work/server.out" ] && [ ! -s "$work/server.err" ] ||
    fail "test-server from a folder nobody may not enter printed: $(cat "$work/server.out" "$work/server.err")"
}

run_without_display
deps_without_sudo
program_without_runtime_folder
server_from_a_closed_folder
[ "$failures" -eq 0 ] || exit 1
echo "first minutes: 4 cases as expected"
