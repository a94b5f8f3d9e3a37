#!/usr/bin/env bash
# The main job on local defaults: builds, starts the Firebird server, then runs the program's
# start-up checks headless. Program folder and registry file live under build/home unless
# VELMORSALVEX_HOME / VELMORSALVEX_REGISTRY say otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh >/dev/null
scripts/start-firebird.sh
export VELMORSALVEX_HOME="${VELMORSALVEX_HOME:-$PWD/build/home}"
export VELMORSALVEX_REGISTRY="${VELMORSALVEX_REGISTRY:-$VELMORSALVEX_HOME/registry.ini}"
mkdir -p "$VELMORSALVEX_HOME"
exec build/src/velmorsalvex-cli check "$@"
