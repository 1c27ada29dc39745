#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, the PostgreSQL ones against a
# throwaway server that this script starts and stops (unless VEXAL_TEST_PG already names one).
# Usage: scripts/test.sh [preset] [extra ctest arguments, e.g. -L engine]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then preset=$1; shift; fi
scripts/build.sh "$preset"
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The sanitizer runtime misreads glibc's dynamic TLS blocks of dlopen'd libraries and its leak
# scan then crashes after a passing test; without that tracking the leak check still runs.
export ASAN_OPTIONS="intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
if [ -z "${VEXAL_TEST_PG:-}" ]; then
  pgdir=$(mktemp -d /tmp/vexal-test-pg.XXXXXX)
  stop_pg() {
    [ -d "$pgdir" ] || return 0
    scripts/pg.sh stop "$pgdir" >/dev/null 2>&1 || true
    rm -rf "$pgdir"
  }
  trap stop_pg EXIT
  trap 'stop_pg; exit 130' INT TERM
  VEXAL_TEST_PG=$(scripts/pg.sh start "$pgdir" 55440)
  export VEXAL_TEST_PG
  # The server loads the log-on's password hash from the build. As root it runs as the
  # postgres user, who may not reach the checkout (a private folder), so it gets a copy here.
  if [ -z "${VEXAL_PG_LIBRARY:-}" ] && [ -f "build/$preset/lib/libvexal_erpdb_pg.so" ]; then
    install -m 0755 -d "$pgdir/lib"
    install -m 0644 "build/$preset/lib/libvexal_erpdb_pg.so" "$pgdir/lib/"
    export VEXAL_PG_LIBRARY=$pgdir/lib/libvexal_erpdb_pg.so
  fi
fi
ctest --test-dir "build/$preset" --output-on-failure -j2 "$@"
