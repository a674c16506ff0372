#!/usr/bin/env bash
# Runs a Windows test of the PC-network module under wine inside a network namespace with two
# real links, each a veth whose far end sits in a second namespace:
#   eth0   10.90.0.2/24, carrying the default route (far end 10.90.0.1)
#   wifi0  192.168.77.20/24 (far end 192.168.77.1, hardware address 02:5a:45:4c:00:01)
# and, with ZEL_NETNS_ROUTES=1, a third whose default routes compete (the eth0 one still wins):
#   wifi1  192.168.88.20/24, an on-link default at metric 600, one via 192.168.88.254 at 800 and
#          one via 192.168.88.1 at 700
# wine's IP Helper reads the network in the wine session's own processes, so the whole session
# runs inside the namespace: a wineserver still serving the prefix from outside is stopped
# first, and the one started inside is stopped before the namespaces are deleted.
# Usage: netns_fixture.sh WINE PROGRAM [ARG...]
set -euo pipefail
if [ "$#" -lt 2 ]; then
    echo "usage: $0 WINE PROGRAM [ARG...]" >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: building the network namespaces needs root"
    exit 77
fi
wine="$1"
shift

ns="zel-pcn-$$-$RANDOM"
far="$ns-far"
cleanup() {
    ip netns exec "$ns" wineserver -k 2>/dev/null || true
    ip netns exec "$ns" wineserver -w 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
    ip netns del "$far" 2>/dev/null || true
}
trap cleanup EXIT

wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

ip netns add "$ns"
ip netns add "$far"
ip -n "$ns" link set lo up
ip -n "$ns" link add eth0 type veth peer name lan0 netns "$far"
ip -n "$ns" link add wifi0 type veth peer name air0 netns "$far"
ip -n "$far" link set air0 address 02:5a:45:4c:00:01
ip -n "$ns" addr add 10.90.0.2/24 dev eth0
ip -n "$ns" addr add 192.168.77.20/24 dev wifi0
ip -n "$far" addr add 10.90.0.1/24 dev lan0
ip -n "$far" addr add 192.168.77.1/24 dev air0
for link in eth0 wifi0; do ip -n "$ns" link set "$link" up; done
for link in lo lan0 air0; do ip -n "$far" link set "$link" up; done
ip -n "$ns" route add default via 10.90.0.1 dev eth0
if [ "${ZEL_NETNS_ROUTES:-}" = 1 ]; then
    ip -n "$ns" link add wifi1 type veth peer name air1 netns "$far"
    ip -n "$ns" addr add 192.168.88.20/24 dev wifi1
    ip -n "$far" addr add 192.168.88.1/24 dev air1
    ip -n "$ns" link set wifi1 up
    ip -n "$far" link set air1 up
    ip -n "$ns" route add default dev wifi1 metric 600
    ip -n "$ns" route add default via 192.168.88.254 dev wifi1 metric 800
    ip -n "$ns" route add default via 192.168.88.1 dev wifi1 metric 700
fi

status=0
ip netns exec "$ns" "$wine" "$@" </dev/null || status=$?
exit "$status"
