#!/bin/sh
# Stands in for systemctl in tests: "status|start|stop NAME", state kept in $FAKE_SERVICE_STATE.
# With FAKE_SERVICE_STUCK set, a running service ignores stop requests; with FAKE_SERVICE_DIES set,
# a service started ends at once.
estado="${FAKE_SERVICE_STATE:?}"
case "$1" in
  status) if [ -f "$estado" ]; then cat "$estado"; else echo not-installed; fi ;;
  start) if [ -n "$FAKE_SERVICE_DIES" ]; then echo stopped > "$estado"; else echo running > "$estado"; fi ;;
  stop) [ -n "$FAKE_SERVICE_STUCK" ] || echo stopped > "$estado" ;;
  *) exit 2 ;;
esac
echo "$1 $2" >> "$estado.calls"
