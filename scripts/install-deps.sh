#!/usr/bin/env bash
# Installs everything needed to build, test and run VelmorSalvex on Debian 12.
# Idempotent; run as root. Non-interactive.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: run as root" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive

packages=(
  build-essential cmake pkg-config git ca-certificates
  firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
  qt6-base-dev libqt6sql6-ibase qt6-charts-dev libqt6opengl6-dev
  qt6-translations-l10n  # Qt's own texts in Portuguese (the message boxes' buttons)
  libcurl4-openssl-dev libssl-dev
  libzip-dev zipcmp zipmerge ziptool zip unzip openssl
  libsodium-dev  # the .zarv of version 2: key from the password (Argon2id), authenticated chunks
  zlib1g-dev  # the streaming ZIP of the backup run
  nlohmann-json3-dev libcpp-httplib-dev
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-14-dev llvm  # scripts/fuzz.sh: clang with libFuzzer; llvm-symbolizer names a report's lines
  python3 python3-aiosmtpd
  python3-prometheus-client  # reads the metrics file back in the tests
  procps
  fonts-dejavu-core  # the windows' text under the offscreen platform (screenshots, widget tests)
  xvfb xauth         # the desktop program on a real X server in its start-up test
  systemd  # systemd-analyze checks the companion service's unit in scripts/package.sh
  apt-utils gpg  # scripts/try-package.sh: a signed APT repository of its own (apt-ftparchive, gpg)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  # The server's factory-default SYSDBA password, set before the package asks for it.
  echo "firebird3.0-server shared/firebird/sysdba_password/first_install password masterkey" | debconf-set-selections
  echo "firebird3.0-server shared/firebird/enabled boolean true" | debconf-set-selections || true
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
