#!/usr/bin/env bash
# The .zarv ciphers: key derivation at the default cost (time, peak memory; targets 1 s and 256 MB)
# and the throughput of the old layout, version 2 and the decipher of either, on a generated stream.
# Usage: bench/run-bench-cifra.sh [MIB]   (default 512)
# VELMOR_BUILD_DIR names the build folder (build by default).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
"${VELMOR_BUILD_DIR:-build}/bench/bench-cifra" "${1:-512}"
