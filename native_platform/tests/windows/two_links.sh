#!/usr/bin/env bash
# Runs the outgoing-interface test under wine inside a network namespace with two real links,
# each a veth whose far end sits in a namespace of its own with a receiver on UDP 7001:
#   eth0   10.90.0.2/24, carrying the default route (far end 10.90.0.1 in "...-lan")
#   wifi0  192.168.77.20/24 (far end 192.168.77.1 in "...-air")
# Each receiver appends every datagram it gets to its link's log, one line each, and answers a
# datagram that starts with "echo" with "reply lan" or "reply air", sent to the sender's address
# on UDP 18266 as the controller answers. The program gets the two logs' paths. wine's sockets live in the wineserver, so the whole wine session runs inside
# the namespace: a wineserver serving the prefix from outside is stopped first.
# Usage: two_links.sh WINE PROGRAM
set -euo pipefail
if [ "$#" -ne 2 ]; then
    echo "usage: $0 WINE PROGRAM" >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: building the network namespaces needs root"
    exit 77
fi
wine="$1" program="$2"

ns="zel-pin-$$-$RANDOM"
logs="$(mktemp -d)"
receivers=()
cleanup() {
    for pid in "${receivers[@]}"; do kill "$pid" 2>/dev/null || true; done
    ip netns exec "$ns" wineserver -k 2>/dev/null || true
    ip netns exec "$ns" wineserver -w 2>/dev/null || true
    for name in "$ns" "$ns-lan" "$ns-air"; do ip netns del "$name" 2>/dev/null || true; done
    rm -rf "$logs"
}
trap cleanup EXIT

wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

for name in "$ns" "$ns-lan" "$ns-air"; do
    ip netns add "$name"
    ip -n "$name" link set lo up
done
ip -n "$ns" link add eth0 type veth peer name lan0 netns "$ns-lan"
ip -n "$ns" link add wifi0 type veth peer name air0 netns "$ns-air"
ip -n "$ns" addr add 10.90.0.2/24 dev eth0
ip -n "$ns" addr add 192.168.77.20/24 dev wifi0
ip -n "$ns-lan" addr add 10.90.0.1/24 dev lan0
ip -n "$ns-air" addr add 192.168.77.1/24 dev air0
ip -n "$ns" link set eth0 up
ip -n "$ns" link set wifi0 up
ip -n "$ns-lan" link set lan0 up
ip -n "$ns-air" link set air0 up
ip -n "$ns" route add default via 10.90.0.1 dev eth0

receiver='
import socket, sys
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("0.0.0.0", 7001))
open(sys.argv[2], "w").close()
with open(sys.argv[1], "a", buffering=1) as log:
    while True:
        data, sender = sock.recvfrom(2048)
        log.write(data.decode("ascii", "replace") + "\n")
        if data.startswith(b"echo"):
            sock.sendto(b"reply " + sys.argv[3].encode(), (sender[0], 18266))
'
for link in lan air; do
    : >"$logs/$link.log"
    ip netns exec "$ns-$link" /usr/bin/python3 -c "$receiver" "$logs/$link.log" "$logs/$link.ready" "$link" &
    receivers+=("$!")
done
for _ in $(seq 100); do
    [ -e "$logs/lan.ready" ] && [ -e "$logs/air.ready" ] && break
    sleep 0.05
done

status=0
# wine reads the logs through its Z: drive, which is the Linux root.
ip netns exec "$ns" "$wine" "$program" "Z:$logs/air.log" "Z:$logs/lan.log" </dev/null || status=$?
exit "$status"
