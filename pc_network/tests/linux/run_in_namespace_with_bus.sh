#!/bin/sh
# Runs a test in a network namespace of its own (lo up, a default route on it) with a private
# D-Bus daemon standing in for the system bus: the links and routes it sees are the same on
# every machine, and the mock services it talks to never reach the machine's own bus.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
exec "$root/scripts/netns-run" "$root/wifi_scan_desktop/tests/run_with_private_bus.sh" "$@"
