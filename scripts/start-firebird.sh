#!/usr/bin/env bash
# Starts the local Firebird server when it is not running and waits until it accepts connections.
set -euo pipefail

if pgrep -x firebird >/dev/null || pgrep -x fbserver >/dev/null; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "start-firebird.sh: the Firebird server is not running; start it as root: /etc/init.d/firebird3.0 start" >&2
  exit 1
fi
/etc/init.d/firebird3.0 start
for _ in $(seq 1 50); do
  if (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; then
    exit 0
  fi
  sleep 0.2
done
echo "start-firebird.sh: the Firebird server did not start listening on 127.0.0.1:3050" >&2
exit 1
