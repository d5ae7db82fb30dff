#!/usr/bin/env bash
# `cmake --install` of the build folder into a fresh prefix: both programs, a desktop entry
# that Debian's desktop-file-validate accepts and whose Exec and Icon name what was
# installed, the icons at every size, the AppStream metainfo that appstreamcli accepts
# and whose launchable is that desktop entry, and the program's manual page.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install"; }
rm -f "$prefix.log"

entry="$prefix/share/applications/duogrid.desktop"
expected=(
  bin/duogrid bin/duogrid-admin share/applications/duogrid.desktop
  share/icons/hicolor/scalable/apps/duogrid.svg
  share/icons/hicolor/{16x16,32x32,48x48,64x64}/apps/duogrid.png
  share/metainfo/org.duogrid.duogrid.metainfo.xml share/man/man1/duogrid.1.gz
)
for file in "${expected[@]}"; do [ -f "$prefix/$file" ] || fail "$file is not installed"; done
for program in duogrid duogrid-admin; do [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"; done
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
value() { sed -n "s/^$1=//p" "$entry"; }
[ -x "$prefix/bin/$(value Exec)" ] || fail "Exec=$(value Exec) is not an installed program"
[ -f "$prefix/share/icons/hicolor/48x48/apps/$(value Icon).png" ] || fail "Icon=$(value Icon) is not an installed icon"
metainfo="$prefix/share/metainfo/org.duogrid.duogrid.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$prefix/validate.log" 2>&1 || { cat "$prefix/validate.log" >&2; fail "appstreamcli rejects the metainfo"; }
grep -q "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" || fail "the metainfo launches no $(basename "$entry")"
"$prefix/bin/duogrid-admin" --version | grep -q '^duogrid-admin [0-9]' || fail "the installed duogrid-admin does not run"
echo "installed ${#expected[@]} files; the desktop entry and the metainfo are valid"
