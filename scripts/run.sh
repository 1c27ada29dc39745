#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo plant on first run and starts the client.
# Extra arguments go to the client (e.g. --user comprador --language 2).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default
# The demo plant's credentials: settings, overridable from the environment.
export VEXAL_PASSWORD=${VEXAL_PASSWORD:-demo}
export VEXAL_ROLE_PASSWORD=${VEXAL_ROLE_PASSWORD:-DEMOROLE}
db=${VEXAL_DEMO_DB:-$PWD/demo/plant.db}
mkdir -p "$(dirname "$db")"
[ -f "$db" ] || build/default/bin/vexal-demo --out "$db"
if [ -x build/default/bin/vexal-client ]; then
  exec build/default/bin/vexal-client --database "$db" "$@"
fi
echo "demo plant ready: $db (look at it with: build/default/bin/vexal-sql $db \"select * from vexal_fis.empresa\")"
