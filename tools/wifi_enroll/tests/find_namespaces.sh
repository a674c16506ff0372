#!/usr/bin/env bash
# Runs a command beside a small LAN of network namespaces for `wifi-enroll find`: a bridge
# joining the PC (192.168.60.10/24) to a controller whose adapter carries the BSSID and serves
# HTTP at 192.168.60.137 (its second address, .50, serves nothing) and another host serving HTTP
# at .77. The namespaces' names go to the command in FIND_NS_PC, FIND_NS_CONTROLLER and
# FIND_NS_OTHER; everything is deleted on exit.
set -euo pipefail
if [ "$#" -eq 0 ]; then
    echo "usage: $0 COMMAND [ARG...]" >&2
    exit 2
fi

prefix="zelfind-$$-$RANDOM"
lan="$prefix-lan"
pc="$prefix-pc"
controller="$prefix-ctl"
other="$prefix-other"
servers=()
www="$(mktemp -d)"

cleanup() {
    for pid in "${servers[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${servers[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    for ns in "$pc" "$controller" "$other" "$lan"; do
        ip netns del "$ns" 2>/dev/null || true
    done
    rm -rf "$www"
}
trap cleanup EXIT

for ns in "$lan" "$pc" "$controller" "$other"; do
    ip netns add "$ns"
    ip -n "$ns" link set lo up
done
ip -n "$lan" link add br0 type bridge
ip -n "$lan" link set br0 up

# join NAMESPACE PORT ADDRESS...: a veth "eth0" in the namespace, its peer PORT on the bridge.
join() {
    local ns="$1" port="$2"
    shift 2
    ip -n "$ns" link add eth0 type veth peer name "$port" netns "$lan"
    ip -n "$lan" link set "$port" master br0 up
    for address in "$@"; do
        ip -n "$ns" address add "$address" dev eth0
    done
}
join "$pc" pc 192.168.60.10/24
join "$controller" ctl 192.168.60.137/24 192.168.60.50/24
join "$other" other 192.168.60.77/24
ip -n "$controller" link set eth0 address 02:5a:e1:00:01:37
ip -n "$other" link set eth0 address 02:5a:e1:00:00:77
for ns in "$pc" "$controller" "$other"; do
    ip -n "$ns" link set eth0 up
done
# A default route whose gateway nobody holds: `find` without --interface asks the kernel for it.
ip -n "$pc" route add default via 192.168.60.1

echo '<html><body>controller</body></html>' >"$www/index.html"
serve() {
    local ns="$1" address="$2"
    ip netns exec "$ns" /usr/bin/python3 -m http.server --bind "$address" --directory "$www" 80 \
        >/dev/null 2>&1 &
    servers+=("$!")
}
serve "$controller" 192.168.60.137
serve "$other" 192.168.60.77
for probe in "$controller 192.168.60.137" "$other 192.168.60.77"; do
    read -r ns address <<<"$probe"
    for _ in $(seq 100); do
        if ip netns exec "$ns" bash -c "exec 3<>/dev/tcp/$address/80" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
done

export FIND_NS_PC="$pc" FIND_NS_CONTROLLER="$controller" FIND_NS_OTHER="$other"
"$@"
