#!/usr/bin/env bash
# Runs tst_interface_loss in a namespace whose only way out is one end of a veth pair; the other
# end sits in a second namespace, so the broadcasts really leave through an interface that the
# test can then delete. Both namespaces are this script's own and go away with it.
#   interface_loss.sh TEST_PROGRAM
# Exit status 77 (skipped) without root, which `ip netns` needs.
set -euo pipefail
program="${1:?usage: $0 TEST_PROGRAM}"
if [ "$(id -u)" -ne 0 ]; then
    echo "interface_loss.sh: skipped, needs root for ip netns"
    exit 77
fi

app_ns="zel-fault-app-$$"
device_ns="zel-fault-dev-$$"
cleanup() {
    ip netns del "$app_ns" 2>/dev/null || true
    ip netns del "$device_ns" 2>/dev/null || true
}
trap cleanup EXIT

ip netns add "$app_ns"
ip netns add "$device_ns"
ip -n "$app_ns" link add veth-app type veth peer name veth-dev
ip -n "$app_ns" link set veth-dev netns "$device_ns"
ip -n "$app_ns" addr add 10.231.0.1/24 dev veth-app
ip -n "$device_ns" addr add 10.231.0.2/24 dev veth-dev
for ns in "$app_ns" "$device_ns"; do
    ip -n "$ns" link set lo up
done
ip -n "$app_ns" link set veth-app up
ip -n "$device_ns" link set veth-dev up
ip -n "$app_ns" route add default dev veth-app

ip netns exec "$app_ns" env ZEL_PRIVATE_NETWORK=1 ZEL_LOST_INTERFACE=veth-app QT_QPA_PLATFORM=offscreen "$program"
