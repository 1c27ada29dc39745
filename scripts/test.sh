#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
# Usage: scripts/test.sh [preset] [extra ctest arguments, e.g. -L engine]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then preset=$1; shift; fi
scripts/build.sh "$preset"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "build/$preset" --output-on-failure -j2 "$@"
