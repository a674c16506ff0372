#!/usr/bin/env bash
# Runs tst_lost_answer_road as a PC whose WiFi ("wlan0", 192.168.1.20/24) is one end of a veth
# pair; the other end ("air0", hardware address 02:5a:e1:00:01:57) sits in a second namespace,
# where the test starts the controller simulator (named to it in ZEL_CONTROLLER_NETNS). Both
# namespaces are this script's own and go away with it.
#   lost_answer_lan.sh TEST_PROGRAM
# Exit status 77 (skipped) without root, which `ip netns` needs.
set -euo pipefail
program="${1:?usage: $0 TEST_PROGRAM}"
if [ "$(id -u)" -ne 0 ]; then
    echo "lost_answer_lan.sh: skipped, needs root for ip netns"
    exit 77
fi

pc="zel-lost-pc-$$"
controller="zel-lost-ctl-$$"
cleanup() {
    ip netns del "$pc" 2>/dev/null || true
    ip netns del "$controller" 2>/dev/null || true
}
trap cleanup EXIT

ip netns add "$pc"
ip netns add "$controller"
for ns in "$pc" "$controller"; do
    ip -n "$ns" link set lo up
done
ip -n "$pc" link add wlan0 type veth peer name air0 netns "$controller"
ip -n "$controller" link set air0 address 02:5a:e1:00:01:57
ip -n "$pc" addr add 192.168.1.20/24 dev wlan0
ip -n "$pc" link set wlan0 up
ip -n "$controller" link set air0 up
ip -n "$pc" route add default dev wlan0

ip netns exec "$pc" env ZEL_PRIVATE_NETWORK=1 ZEL_CONTROLLER_NETNS="$controller" \
    QT_QPA_PLATFORM=offscreen "$program"
