#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts the Firebird server and runs ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh
scripts/start-firebird.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
