#!/usr/bin/env bash
# The main job on local defaults: builds, starts the Firebird server, creates the local
# database when it is missing (embedded engine, under build/home), brings it to its structure
# and runs the program's start-up checks headless. VELMORSALVEX_HOME and VELMORSALVEX_REGISTRY
# may name another program folder and registry file.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh >/dev/null
scripts/start-firebird.sh
export VELMORSALVEX_HOME="${VELMORSALVEX_HOME:-$PWD/build/home}"
export VELMORSALVEX_REGISTRY="${VELMORSALVEX_REGISTRY:-$VELMORSALVEX_HOME/registry.ini}"
banco="$VELMORSALVEX_HOME/Banco/VelmorBackup.FB"
if [ ! -f "$banco" ]; then
  scripts/create-database.sh "$banco" >/dev/null
fi
build/src/velmorsalvex-cli --database "$banco" update-database
exec build/src/velmorsalvex-cli --database "$banco" check "$@"
