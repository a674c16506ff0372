#!/usr/bin/env bash
# Runs a command inside a PC namespace with two links, as on a laptop with WiFi and Ethernet:
# wl0 (192.168.50.1/24) to a "wifi" namespace (192.168.50.2) and en0 (10.77.0.1/24) to an
# "ethernet" namespace (10.77.0.2), which carries the PC's default route. Beside it a second PC
# has one link only, wl0 (192.168.51.1/24, the default route) to its own "wifi" namespace
# (192.168.51.2). A third PC has wl0 (192.168.52.1/24) to its "wifi" namespace (192.168.52.2)
# and no route beyond it: the test adds a full-tunnel VPN there (full_tunnel_vpn.py). A private
# D-Bus daemon stands in for the system bus. The namespaces' names go to the command in
# TWO_LINKS_PC, TWO_LINKS_WIFI, TWO_LINKS_ETHERNET, ONE_LINK_PC, ONE_LINK_WIFI, VPN_PC and
# VPN_WIFI; all of them are deleted on exit.
set -euo pipefail
if [ "$#" -eq 0 ]; then
    echo "usage: $0 COMMAND [ARG...]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)

prefix="zel2l-$$-$RANDOM"
pc="$prefix-pc"
wifi="$prefix-wifi"
ethernet="$prefix-eth"
solo_pc="$prefix-solo-pc"
solo_wifi="$prefix-solo-wifi"
vpn_pc="$prefix-vpn-pc"
vpn_wifi="$prefix-vpn-wifi"
namespaces=("$pc" "$wifi" "$ethernet" "$solo_pc" "$solo_wifi" "$vpn_pc" "$vpn_wifi")

cleanup() {
    for ns in "${namespaces[@]}"; do
        ip netns del "$ns" 2>/dev/null || true
    done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for ns in "${namespaces[@]}"; do
    ip netns add "$ns"
    # No IPv6 chatter (router solicitations, MLD): whatever a link carries is then ours.
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    ip -n "$ns" link set lo up
done

# link PC_NS PC_NAME PC_ADDRESS PEER_NS PEER_ADDRESS: a veth pair, eth0 on the peer's side.
link() {
    local pc_ns="$1" name="$2" pc_address="$3" peer_ns="$4" peer_address="$5"
    ip -n "$pc_ns" link add "$name" type veth peer name eth0 netns "$peer_ns"
    ip -n "$pc_ns" address add "$pc_address" dev "$name"
    ip -n "$peer_ns" address add "$peer_address" dev eth0
    ip -n "$pc_ns" link set "$name" up
    ip -n "$peer_ns" link set eth0 up
}
link "$pc" wl0 192.168.50.1/24 "$wifi" 192.168.50.2/24
link "$pc" en0 10.77.0.1/24 "$ethernet" 10.77.0.2/24
ip -n "$pc" route add default via 10.77.0.2 dev en0
link "$solo_pc" wl0 192.168.51.1/24 "$solo_wifi" 192.168.51.2/24
ip -n "$solo_pc" route add default via 192.168.51.2 dev wl0
link "$vpn_pc" wl0 192.168.52.1/24 "$vpn_wifi" 192.168.52.2/24

export TWO_LINKS_PC="$pc" TWO_LINKS_WIFI="$wifi" TWO_LINKS_ETHERNET="$ethernet"
export ONE_LINK_PC="$solo_pc" ONE_LINK_WIFI="$solo_wifi" VPN_PC="$vpn_pc" VPN_WIFI="$vpn_wifi"
# Not exec'd: the trap must still delete the namespaces when the command ends.
status=0
ip netns exec "$pc" "$root/wifi_scan_desktop/tests/run_with_private_bus.sh" "$@" || status=$?
exit "$status"
