#!/usr/bin/env bash
# Runs a test program as the PC on the LAN of namespaces that find_namespaces.sh builds (the
# controller 02:5a:e1:00:01:37 serving HTTP at 192.168.60.137, another host serving HTTP at .77),
# and says so to the test in ZEL_PRIVATE_NETWORK.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec "$here/../../tools/wifi_enroll/tests/find_namespaces.sh" \
    bash -c 'exec ip netns exec "$FIND_NS_PC" env ZEL_PRIVATE_NETWORK=1 "$@"' _ "$@"
