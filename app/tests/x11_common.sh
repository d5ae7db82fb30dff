# Sourced by the end-to-end scripts: a scratch folder with the alias DB in it, and a
# display of their own (Xvfb picks a free number) with openbox managing it; what was
# started here is ended by pid on exit. Needs `program` and `admin` set first.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export DUOGRID_ENGINE_CONFIG=$work/engine.conf
"$admin" alias set DB --path "$work/DB" >/dev/null

start_display() {  # WIDTHxHEIGHT
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
  openbox >/dev/null 2>&1 &
  pids+=($!)
  # The window manager is up once it has announced itself on the root window.
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
  unset QT_QPA_PLATFORM QT_SCALE_FACTOR
}

active_window() { printf '%d' "$(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}')"; }
