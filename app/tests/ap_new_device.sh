#!/usr/bin/env bash
# The real app's AP road ends with the controller on the home network: "Join it for me" takes
# the PC to the controller's network, and while it is there the controller joins the home LAN
# with a web page of its own. Back on the home network, "Find new devices" offers that host
# alone (not the host that was there before the join, not the router, both with web pages too),
# "Use this address" stores its address and hardware address, and the home screen then says
# that the controller answers.
#   ap_new_device.sh APP_PROGRAM
# Runs inside a network namespace of its own (through scripts/netns-run) with a virtual display,
# a private system bus for the mock NetworkManager and a session bus for the accessibility bus.
# The home LAN is a bridge in a second namespace behind wlan0's veth peer; the host that was
# there and the controller each sit in a namespace of their own on that bridge. All of them are
# this script's own and go away with it.
set -euo pipefail
app="${1:?usage: $0 APP_PROGRAM}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
case "${ZEL_AP_NEW_DEVICE_INSIDE:-}" in
    '') exec env ZEL_AP_NEW_DEVICE_INSIDE=1 "$root/scripts/netns-run" \
            "$root/scripts/with-display" 420x760x24 "$0" "$@" ;;
    1) exec env ZEL_AP_NEW_DEVICE_INSIDE=2 "$root/wifi_scan_desktop/tests/run_with_private_bus.sh" \
            "$0" "$@" ;;
    2) exec env ZEL_AP_NEW_DEVICE_INSIDE=3 dbus-run-session -- "$0" "$@" ;;
esac
[ "${ZEL_PRIVATE_NETWORK:-}" = 1 ] || { echo "FAIL: not in a namespace of its own"; exit 1; }

home_ns="zel-apnew-home-$$"
old_ns="zel-apnew-old-$$"
controller_ns="zel-apnew-ctl-$$"
router=10.20.0.1
old_host=10.20.0.30
controller=10.20.0.57
controller_mac=02:5a:e1:00:01:57

# shellcheck source=app_driver.sh
. "$here/app_driver.sh"
# shellcheck source=ap_join_lib.sh
. "$here/ap_join_lib.sh"
work="$(mktemp -d)"
mock_pid=
app_pid=
dhcp_pid=
servers=()
cleanup() {
    driver_stop
    for pid in "$app_pid" "$dhcp_pid" "$mock_pid" "${servers[@]}"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    for ns in "$controller_ns" "$old_ns" "$home_ns"; do
        ip netns del "$ns" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- app log"; cat "$work/app.log" 2>/dev/null || true
    echo "--- opened"; cat "$work/opened" 2>/dev/null || true
    echo "--- neighbours"; ip neigh show dev wlan0 2>/dev/null || true
    echo "--- preferences"; cat "$data/preferences.ini" 2>/dev/null || true
    exit 1
}

# host_on_lan NAMESPACE LINK ADDRESS [MAC]: a host of its own on the home bridge.
host_on_lan() {
    ip netns add "$1"
    ip -n "$1" link set lo up
    ip -n "$1" link add "$2" type veth peer name "$2-lan" netns "$home_ns"
    [ -z "${4:-}" ] || ip -n "$1" link set "$2" address "$4"
    ip -n "$1" addr add "$3/24" dev "$2"
    ip -n "$1" link set "$2" up
    ip -n "$home_ns" link set "$2-lan" master br0 up
}

# serve_page NAMESPACE ADDRESS: a web page on port 80 of that address; waits until it listens.
serve_page() {
    mkdir -p "$work/www-$2"
    printf '<html><body>%s</body></html>\n' "$2" >"$work/www-$2/index.html"
    ip netns exec "$1" /usr/bin/python3 -m http.server --bind "$2" --directory "$work/www-$2" 80 \
        >"$work/http-$2.log" 2>&1 &
    servers+=($!)
    for _ in $(seq 100); do
        [ -n "$(ip netns exec "$1" ss -Hltn "sport = :80")" ] && return 0
        sleep 0.1
    done
    fail "no web page at $2"
}

expect_on() {
    local now=
    for _ in $(seq 75); do
        now="$(active_access_point)"
        [ "$now" = "$2" ] && return 0
        sleep 0.2
    done
    fail "$1: on ${now:-nothing}, not $2"
}

ap_join_namespace
ip netns add "$home_ns"
ip -n "$home_ns" link set lo up
ip link set air0 netns "$home_ns"
ip -n "$home_ns" link add br0 type bridge
ip -n "$home_ns" link set air0 master br0 up
ip -n "$home_ns" addr add "$router/24" dev br0
ip -n "$home_ns" link set br0 up
serve_page "$home_ns" "$router"
host_on_lan "$old_ns" eth0 "$old_host"
serve_page "$old_ns" "$old_host"

ap_join_start_mock "$root/scripts/demo/networks-ap-join.json" "$work"
# As a DHCP server would, the home address comes back a while after the PC is on its network
# again: "Find new devices", pressed at once, waits for it.
ap_join_follow_addresses 3 &
dhcp_pid=$!
unset QT_QPA_PLATFORM
# As for the other real-window tests: under AddressSanitizer the leak check stays off, the GL
# driver and Qt Quick keep blocks to the end of the process. Memory errors still stop it.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi
ap_join_home "$work"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/home/cache"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
data="$XDG_DATA_HOME/ZEL/ZEL Irrigation Control"

expect_on "at start" garden
driver_start || fail "no accessibility listener"
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
driver_click "AP Mode" 100 || fail "no home screen"
# The host that was there before: this PC has spoken with it, the router not yet. (By now the
# fake DHCP has set the home address up, and its flush has no neighbours left to take.)
/usr/bin/python3 -c '
import http.client, sys
connection = http.client.HTTPConnection(sys.argv[1], 80, timeout=5)
connection.request("GET", "/")
sys.exit(connection.getresponse().status != 200)' "$old_host" || fail "the home LAN does not carry"
ip neigh show dev wlan0 | grep -q "^$router " && fail "the router is known before the join"

driver_click "Join it for me" || fail "no \"Join it for me\""
expect_on "joined" controller
for _ in $(seq 100); do
    grep -qx 'http://192.168.1.2/#' "$work/opened" 2>/dev/null && break
    sleep 0.2
done
grep -qx 'http://192.168.1.2/#' "$work/opened" 2>/dev/null || fail "the setup page was not opened"

# The controller, told the home network in its page, joins it while the PC is away.
host_on_lan "$controller_ns" wlan0 "$controller" "$controller_mac"
serve_page "$controller_ns" "$controller"

driver_click "Back to my network" || fail "no \"Back to my network\""
expect_on "back" garden
driver_click "Find new devices" || fail "no \"Find new devices\" after the way back"
if ip -4 addr show dev wlan0 | grep -q 10.20.0.20; then
    pressed="with the home address back"
else
    pressed="before the home address was back"
fi
driver_wait "Use this address" 300 || fail "nothing offered"
driver_gone "Searching for new devices…" 100 || fail "the search did not end"
driver_tree || fail "no accessibility tree"
printf '%s' "$driver_answer" | /usr/bin/python3 -c '
import json, sys
offer = "A new device answers at {}. It may be your controller, whose answer did not reach this PC."
nodes = json.load(sys.stdin)["tree"]
texts = [node.get("name", "") for node in nodes] + [node.get("text", "") for node in nodes]
offers = sorted({text for text in texts if text.startswith("A new device answers at ")})
uses = [node for node in nodes if node.get("name") == "Use this address"]
if offers != [offer.format(sys.argv[1])] or len(uses) != 1:
    sys.exit("offered: {} with {} \"Use this address\"".format(offers, len(uses)))
' "$controller" || fail "not the controller alone"

driver_click "Use this address" || fail "no \"Use this address\""
for _ in $(seq 50); do
    grep -Eqx "ip=\"?$controller\"?" "$data/preferences.ini" 2>/dev/null && break
    sleep 0.2
done
grep -Eqx "ip=\"?$controller\"?" "$data/preferences.ini" || fail "the address was not stored"
grep -Eqx "bssid=\"?$controller_mac\"?" "$data/preferences.ini" || fail "the hardware address was not stored"

xdotool key Escape # back to the home screen
driver_wait "Controller answers at $controller" 150 || fail "the home status does not say it answers"
xdotool key ctrl+q
wait "$app_pid" || fail "the app did not end cleanly"
app_pid=
if grep -qi 'psk\|password' "$work/app.log"; then
    fail "the app's output speaks of a secret"
fi
echo "ap new device: after the AP road, Find new devices (pressed $pressed) offered $controller alone; stored with its hardware address; the home screen says it answers"
