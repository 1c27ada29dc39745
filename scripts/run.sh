#!/usr/bin/env bash
# Installs what is missing, builds what the client needs, creates the demo plant on first run
# and starts the client. Extra arguments go to the client (e.g. --user GERENTE --language 2).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
preset=default
[ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null
# Only the client, the module it loads, the database extension and the demo generator: the
# tests and benchmarks wait for scripts/test.sh. Ninja shows the progress as a percentage.
export NINJA_STATUS=${NINJA_STATUS:-"[%p %f/%t] "}
cmake --build --preset "$preset" --target vexal-client vexal_module vexal_erpdb_sqlite vexal-demo
# The demo plant's credentials: settings, overridable from the environment.
export VEXAL_PASSWORD=${VEXAL_PASSWORD:-demo}
export VEXAL_ROLE_PASSWORD=${VEXAL_ROLE_PASSWORD:-DEMOROLE}
# On a PostgreSQL server (--postgres CONNINFO, or VEXAL_DRIVER_NAME=POSTGRESQL) the server is
# the plant: no demo file, and the client says how to fill a server that holds no ERP yet.
for arg in "$@"; do
  case $arg in --postgres | --postgres=*) exec build/$preset/bin/vexal-client "$@" ;; esac
done
driver=${VEXAL_DRIVER_NAME:-}
if [ "${driver^^}" = POSTGRESQL ]; then
  exec build/$preset/bin/vexal-client "$@"
fi
db=${VEXAL_DEMO_DB:-$PWD/demo/plant.db}
mkdir -p "$(dirname "$db")"
[ -f "$db" ] || build/$preset/bin/vexal-demo --out "$db"
exec build/$preset/bin/vexal-client --database "$db" "$@"
