#!/usr/bin/env bash
# Runs a test program as the PC (192.168.61.10/24 on eth0) of a two-namespace LAN whose other
# host (hardware address 02:5a:e1:00:02:21) serves hostile HTTP: at .20 a status line and then
# header lines without end, at .21 a huge Content-Length and its body without end. The servers
# count the connections they hold in HOSTILE_HTTP_STATE/<address>; ZEL_PRIVATE_NETWORK says to
# the test that it runs in the namespace.
#   hostile_http_hosts.sh TEST_PROGRAM [ARG...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
prefix="zelhostile-$$-$RANDOM"
pc="$prefix-pc"
host="$prefix-host"
state="$(mktemp -d)"
servers=()

cleanup() {
    for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
    ip netns del "$pc" 2>/dev/null || true
    ip netns del "$host" 2>/dev/null || true
    rm -rf "$state"
}
trap cleanup EXIT

ip netns add "$pc"
ip netns add "$host"
ip -n "$pc" link set lo up
ip -n "$host" link set lo up
ip -n "$pc" link add eth0 type veth peer name eth0 netns "$host"
ip -n "$pc" address add 192.168.61.10/24 dev eth0
ip -n "$host" address add 192.168.61.20/24 dev eth0
ip -n "$host" address add 192.168.61.21/24 dev eth0
ip -n "$host" link set eth0 address 02:5a:e1:00:02:21
ip -n "$pc" link set eth0 up
ip -n "$host" link set eth0 up

for fault in "192.168.61.20 headers" "192.168.61.21 body"; do
    read -r address kind <<<"$fault"
    ip netns exec "$host" /usr/bin/python3 "$here/data/hostile_http_server.py" \
        "$address" "$kind" "$state/$address" &
    servers+=("$!")
done
for address in 192.168.61.20 192.168.61.21; do
    for _ in $(seq 100); do
        [ -e "$state/$address" ] && break
        sleep 0.1
    done
done

ip netns exec "$pc" env ZEL_PRIVATE_NETWORK=1 HOSTILE_HTTP_STATE="$state" "$@"
