#!/usr/bin/env bash
# The real app's "Other network…" road: this PC is on a network that the scan does not list (a
# hidden one, known only to its connection), the last row opens the dialog with that name in
# its "Network name" field, the dialog refuses a 33-byte name and a 7-character password in the
# window itself, and what is typed then reaches the controller simulator byte for byte; its
# answer is shown and stored, and the password is in no log, file or accessible text.
#   other_network.sh APP_PROGRAM SIMULATOR_PROGRAM
# Runs inside a network namespace of its own (through scripts/netns-run) with a virtual display,
# a private system bus for the mock NetworkManager and a session bus with the accessibility bus,
# through which the controls are found by name.
set -euo pipefail
app="${1:?usage: $0 APP_PROGRAM SIMULATOR_PROGRAM}"
simulator="${2:?usage: $0 APP_PROGRAM SIMULATOR_PROGRAM}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
case "${ZEL_OTHER_NETWORK_INSIDE:-}" in
    '') exec env ZEL_OTHER_NETWORK_INSIDE=1 "$root/scripts/netns-run" \
            "$root/scripts/with-display" 420x760x24 "$0" "$@" ;;
    1) exec env ZEL_OTHER_NETWORK_INSIDE=2 "$root/wifi_scan_desktop/tests/run_with_private_bus.sh" \
            "$0" "$@" ;;
    2) exec env ZEL_OTHER_NETWORK_INSIDE=3 dbus-run-session -- "$0" "$@" ;;
esac

# The WiFi adapter NetworkManager names; its peer stays inside this namespace, and the
# broadcast held to it reaches the simulator's socket here.
ip link add wlan0 type veth peer name air0
ip addr add 192.168.1.20/24 dev wlan0
for link in wlan0 air0; do ip link set "$link" up; done
ip route replace default via 192.168.1.1 dev wlan0 onlink

# shellcheck source=app_driver.sh
. "$here/app_driver.sh"
work="$(mktemp -d)"
mock_pid=
simulator_pid=
app_pid=
cleanup() {
    driver_stop
    for pid in "$app_pid" "$simulator_pid" "$mock_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- app log"; cat "$work/app.log" 2>/dev/null || true
    echo "--- simulator"; cat "$work/simulator.log" 2>/dev/null || true
    echo "--- preferences"; cat "$data/preferences.ini" 2>/dev/null || true
    exit 1
}
unset QT_QPA_PLATFORM
# Under AddressSanitizer (scripts/test-phases/20-asan) the leak check stays off for this test
# alone, as for the other real-window tests: the GL driver and Qt Quick keep blocks to the end of
# the process. Memory errors still stop it.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/home/cache" \
    XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
data="$XDG_DATA_HOME/ZEL/ZEL Irrigation Control"

/usr/bin/python3 "$root/wifi_scan_desktop/tests/mock_networkmanager.py" \
    "$root/scripts/demo/networks-hidden.json" >"$work/mock.log" 2>&1 &
mock_pid=$!
for _ in $(seq 100); do grep -q ready "$work/mock.log" && break; sleep 0.1; done
grep -q ready "$work/mock.log" || fail "the mock NetworkManager did not start"
"$simulator" --ip 192.168.1.57 --bssid 12:34:56:78:9a:bc --timeout 100 >"$work/simulator.log" 2>&1 &
simulator_pid=$!
for _ in $(seq 100); do grep -q ready "$work/simulator.log" && break; sleep 0.1; done
grep -q ready "$work/simulator.log" || fail "the simulator did not start"
driver_start || fail "no accessibility listener"

ssid="Cellar"
password='cellar door 2024 & <b>'
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
driver_click "Configure" 100 || fail "no home screen"
driver_click "Next" || fail "no Setup Mode screen"
driver_click "Other network…" 100 || fail "no \"Other network…\" row"
driver_text "Network name" || fail "no name field"
[ "$driver_answer" = "$ssid" ] || fail "the name field holds \"$driver_answer\", not \"$ssid\""

# Replaces what a field holds with what xdotool types.
retype() {
    driver_click "$1" || fail "no field \"$1\""
    xdotool key ctrl+a BackSpace
    xdotool type --delay 20 -- "$2"
}
refused() {
    driver_click "Submit" || fail "no Submit"
    driver_wait "$1" || fail "\"$1\" was not said"
    driver_wait "Network name" || fail "the dialog closed on a refusal"
}
retype "Password" "$password"
retype "Network name" "$(printf 'x%.0s' $(seq 33))"
refused "SSID length is greater than 32"
retype "Network name" "$ssid"
retype "Password" "seven77"
refused "Minimum length of password is 8"
retype "Password" "$password"
driver_click "Submit" || fail "no Submit"

driver_wait "Device provisioned" 150 || fail "no result"
expected="decoded ssid=$(printf '%s' "$ssid" | od -An -tx1 | tr -d ' \n')"
expected="$expected password=$(printf '%s' "$password" | od -An -tx1 | tr -d ' \n')"
decoded="$(grep '^decoded ' "$work/simulator.log" | head -n 1)"
[ "${decoded% bssid=*}" = "$expected" ] || fail "the simulator decoded \"$decoded\""
driver_tree || fail "no accessibility tree"
tree="$driver_answer"
for line in "Device successfully connected to the $ssid network" "IP: 192.168.1.57" \
    "BSSID: 12:34:56:78:9a:bc"; do
    grep -qF -- "$line" <<<"$tree" || fail "the result does not say \"$line\""
done
driver_click "OK" || fail "no OK"
driver_gone "Device provisioned" || fail "the result stayed"
xdotool key ctrl+q
wait "$app_pid" || fail "the app did not end cleanly"
app_pid=

grep -qx 'ip="192.168.1.57"' "$data/preferences.ini" || fail "the address was not stored"
grep -qx 'bssid="12:34:56:78:9a:bc"' "$data/preferences.ini" || fail "the BSSID was not stored"
if grep -rqF -- "$password" "$work/app.log" "$HOME" || grep -qF -- "$password" <<<"$tree"; then
    fail "the password reached a log, a file or an accessibility client"
fi
echo "other network: \"$ssid\" offered, both refusals said in the window, sent byte for byte, stored"
