#!/usr/bin/env bash
# docs/window.png shows the window as it is: scripts/window-picture makes the picture
# anew from the built program, and it must match the one in the README but for a few
# pixels of anti-aliasing. When the window changes, run scripts/window-picture.
# Usage: window_picture_test.sh SOURCE_DIR DUOGRID DUOGRID_ADMIN
set -euo pipefail
source_dir=$1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$source_dir/scripts/window-picture" "$work/window.png" "$2" "$3" >/dev/null
kept="$source_dir/docs/window.png"
size_now="$(identify -format '%wx%h' "$work/window.png")" size_kept="$(identify -format '%wx%h' "$kept")"
if [ "$size_now" != "$size_kept" ]; then
  echo "FAIL: the window is $size_now now, docs/window.png shows $size_kept: run scripts/window-picture" >&2
  exit 1
fi
# At most 1 pixel in 2,000 may differ, each by up to 5 % of the colour range.
differ="$(compare -metric AE -fuzz 5% "$kept" "$work/window.png" "$work/difference.png" 2>&1 || true)"
allowed=$(( ${size_now%x*} * ${size_now#*x} / 2000 ))
if ! [[ "$differ" =~ ^[0-9]+$ ]] || [ "$differ" -gt "$allowed" ]; then
  cp "$work/window.png" "${TMPDIR:-/tmp}/duogrid-window-now.png"
  echo "FAIL: $differ pixels of docs/window.png differ from the window now (at most $allowed may):" \
    "run scripts/window-picture (the window now: ${TMPDIR:-/tmp}/duogrid-window-now.png)" >&2
  exit 1
fi
echo "docs/window.png matches the window ($differ of $size_now pixels differ, $allowed allowed)"
