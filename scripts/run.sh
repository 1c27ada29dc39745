#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo plant on first run and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default
db=${VEXAL_DEMO_DB:-$PWD/demo/plant.db}
mkdir -p "$(dirname "$db")"
[ -f "$db" ] || build/default/erpdb/vexal-demo --out "$db"
if [ -x build/default/host/vexal-client ]; then
  exec build/default/host/vexal-client --database "$db" "$@"
fi
echo "demo database ready: $db"
