#!/usr/bin/env bash
# Installs what is missing (as root), then configures and builds.
# VELMOR_BUILD_DIR (default build), VELMOR_SANITIZE (address or thread) and VELMOR_WERROR=ON
# choose the build; a sanitizer build goes to build-<sanitizer> unless a folder is named.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then
  scripts/install-deps.sh
elif command -v sudo >/dev/null; then
  sudo scripts/install-deps.sh
fi
sanitize="${VELMOR_SANITIZE:-}"
dir="${VELMOR_BUILD_DIR:-build${sanitize:+-$sanitize}}"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMOR_SANITIZE="$sanitize" -DVELMOR_WERROR="${VELMOR_WERROR:-OFF}"
cmake --build "$dir" -j"$(nproc)"
