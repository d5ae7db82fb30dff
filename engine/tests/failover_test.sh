#!/usr/bin/env bash
# A primary and its streaming standby of this test's own (scripts/test-server), stopped
# and removed however the test ends, and the engine's failover test on them.
# Usage: failover_test.sh ENGINE_TESTS
set -euo pipefail
tests=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
server="$root/scripts/test-server"
# Inside the run's own server folder when there is one: its last stop stops these too.
work="$(mktemp -d "${DUOGRID_TEST_PGHOST:-${TMPDIR:-/tmp}}/failover.XXXXXX")"
cleanup() {
  "$server" stop "$work" || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
chmod 755 "$work"  # the clusters' owner (nobody, when run as root) goes through it
mkdir "$work/primary" "$work/standby"
"$server" start "$work/primary"
"$server" standby "$work/primary" "$work/standby"
DUOGRID_TEST_FAILOVER="$work" DUOGRID_TEST_SERVER_SCRIPT="$server" "$tests" --gtest_filter='PgFailover.*'
