#!/usr/bin/env bash
# The Debian package as a user meets it (CI runs this after scripts/package): what it
# holds and what it depends on, then, in a throwaway Debian 12 root made by debootstrap,
# `apt install ./duogrid_*.deb`, duogrid-admin and the window working there, and
# `apt purge duogrid` leaving none of its files. Where no root can be made (no way to
# the Debian archive), the package is unpacked with dpkg-deb and its programs run here.
# Run as root. Usage: package_test.sh DEB
set -uo pipefail
deb="$(realpath "$1")"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
work="$(mktemp -d "${TMPDIR:-/tmp}/duogrid-package-test.XXXXXX")"
xvfb=""
cleanup() {
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# What the package holds, and Depends computed from its binaries (with libpq, which both
# programs load only when they first reach a server).
files="$(dpkg-deb --contents "$deb" | awk '{print $NF}')"
for file in usr/bin/duogrid usr/bin/duogrid-admin usr/share/applications/duogrid.desktop \
  usr/share/icons/hicolor/scalable/apps/duogrid.svg usr/share/icons/hicolor/48x48/apps/duogrid.png \
  usr/share/metainfo/org.duogrid.duogrid.metainfo.xml usr/share/doc/duogrid/copyright \
  usr/share/doc/duogrid/changelog.gz usr/share/man/man1/duogrid-admin.1.gz; do
  grep -qx "./$file" <<<"$files" || fail "the package lacks /$file"
done
depends="$(dpkg-deb --field "$deb" Depends)"
for library in libqt6widgets6 libsqlite3-0 libinih1 libicu72 libpq5; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends names no $library: $depends"
done
version="$(dpkg-deb --field "$deb" Version)"

root="$work/root"
if ! debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$work/debootstrap.log" 2>&1; then
  tail -5 "$work/debootstrap.log" >&2
  echo "package test: no Debian 12 root could be made (above); the package is checked by unpacking it only"
  dpkg-deb -x "$deb" "$work/unpacked"
  "$work/unpacked/usr/bin/duogrid-admin" --version | grep -qx "duogrid-admin $version" || fail "the unpacked duogrid-admin does not run"
  [ "$failures" -eq 0 ] || exit 1
  echo "package test: $deb holds what it should; not installed (no root)"
  exit 0
fi

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for ((tries = 100; tries > 0; tries--)); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(tr -d '\n' <"$work/display")"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/root/"
mkdir -p "$root/tmp/.X11-unix"

# Everything inside the root, in a mount namespace of its own, so that no mount outlives it.
inside() {
  unshare -m /bin/sh -s "$root" "$display" "$version" <<'INSIDE'
set -u
root=$1 display=$2 version=$3
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
chroot "$root" /bin/sh -s "$display" "$version" <<'CHROOT'
set -u
display=$1 version=$2
mount -t proc proc /proc
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >/tmp/update.log 2>&1 || { cat /tmp/update.log; echo "FAIL: apt-get update"; exit 1; }
cd /root && apt install -y -q ./duogrid_*.deb >/tmp/install.log 2>&1 || { cat /tmp/install.log; echo "FAIL: apt install"; exit 1; }
echo "installed with $(grep -c '^Setting up' /tmp/install.log) packages"
[ "$(duogrid-admin --version)" = "duogrid-admin $version" ] || echo "FAIL: duogrid-admin --version"
useradd -m anna
su - anna -c 'duogrid-admin alias set DB --path ~/tables >/dev/null && duogrid-admin demo DB >/dev/null && duogrid-admin check DB >/dev/null' ||
  echo "FAIL: duogrid-admin alias set, demo and check as a user"
su - anna -c "DISPLAY=$display duogrid >/tmp/duogrid.out 2>&1 & echo \$! >/tmp/duogrid.pid; wait"  &
for i in $(seq 1 600); do [ -s /tmp/duogrid.pid ] && break; sleep 0.1; done
echo "program $(cat /tmp/duogrid.pid)"
# The test outside says whether the window shows, then stops the program.
while [ ! -e /tmp/window-seen ]; do sleep 0.2; [ -e /tmp/window-gone ] && break; done
kill -TERM "$(cat /tmp/duogrid.pid)"
wait
[ ! -s /tmp/duogrid.out ] || { echo "FAIL: the program printed:"; cat /tmp/duogrid.out; }
dpkg -L duogrid >/tmp/duogrid.files
apt purge -y -q duogrid >/tmp/purge.log 2>&1 || { cat /tmp/purge.log; echo "FAIL: apt purge"; }
while read -r file; do
  [ -d "$file" ] || [ ! -e "$file" ] || echo "FAIL: $file is left after apt purge"
done </tmp/duogrid.files
[ ! -e /usr/share/doc/duogrid ] || echo "FAIL: /usr/share/doc/duogrid is left after apt purge"
echo "removed"
umount /proc
CHROOT
umount "$root/tmp/.X11-unix"
INSIDE
}
inside >"$work/inside.log" 2>&1 &
inside_pid=$!

# The window of the program inside, seen from here on the display both share.
for ((tries = 3000; tries > 0; tries--)); do [ -s "$root/tmp/duogrid.pid" ] || ! kill -0 "$inside_pid" 2>/dev/null && break; sleep 0.1; done
if [ -s "$root/tmp/duogrid.pid" ] &&
  DISPLAY="$display" timeout 60 xdotool search --sync --onlyvisible --pid "$(cat "$root/tmp/duogrid.pid")" >/dev/null; then
  DISPLAY="$display" import -window root "$work/window.png" 2>/dev/null
  touch "$root/tmp/window-seen"
else
  fail "the program's window did not show"
  touch "$root/tmp/window-gone"
fi
wait "$inside_pid" || fail "the steps inside the root ended with $?"
grep "^FAIL" "$work/inside.log" >&2 && failures=$((failures + 1))
grep -q "^removed$" "$work/inside.log" || { cat "$work/inside.log" >&2; fail "the steps inside the root did not finish"; }
[ "$failures" -eq 0 ] || { cat "$work/inside.log" >&2; exit 1; }
echo "package test: $(basename "$deb") installs on a fresh Debian 12 ($(sed -n 's/^installed with //p' "$work/inside.log")), runs (duogrid-admin, the window) and purges without leftovers"
