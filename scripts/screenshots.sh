#!/usr/bin/env bash
# Renders every window of the desktop program with sample data, offscreen, into
# build/screenshots/*.png (a folder may be named instead). Needs the tests' build.
set -euo pipefail
cd "$(dirname "$0")/.."
destino="$(realpath -m "${1:-build/screenshots}")"
scripts/build.sh >/dev/null
rm -rf "$destino"
mkdir -p "$destino"
VELMOR_TELAS="$destino" QT_QPA_PLATFORM=offscreen build/tests/velmor_telas
