#!/usr/bin/env bash
# The real app joins the controller's network for the user through the mock NetworkManager,
# opens the controller's setup page, and brings the PC back to the connection it had: once with
# "Back to my network", once when the screen is left, once when the controller's network goes
# away and once when the app is closed with Ctrl+Q. Each time no connection of its own is left
# behind and no saved one changed.
#   ap_join.sh APP_PROGRAM
# Runs inside a network namespace of its own (through scripts/netns-run) with a virtual display
# and a private bus; "xdg-open" is a script of the test's own that only writes the URL down.
set -euo pipefail
app="${1:?usage: $0 APP_PROGRAM}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ "${ZEL_AP_JOIN_INSIDE:-}" != 1 ] && [ "${ZEL_AP_JOIN_INSIDE:-}" != 2 ]; then
    exec env ZEL_AP_JOIN_INSIDE=1 "$root/scripts/netns-run" \
        "$root/scripts/with-display" 420x760x24 "$0" "$@"
fi
if [ "${ZEL_AP_JOIN_INSIDE:-}" = 1 ] && [ -z "${DBUS_SYSTEM_BUS_ADDRESS:-}" ]; then
    exec env ZEL_AP_JOIN_INSIDE=2 "$root/wifi_scan_desktop/tests/run_with_private_bus.sh" "$0" "$@"
fi
[ "${ZEL_PRIVATE_NETWORK:-}" = 1 ] || { echo "FAIL: not in a namespace of its own"; exit 1; }

work="$(mktemp -d)"
mock_pid=
app_pid=
dhcp_pid=
cleanup() {
    for pid in "$app_pid" "$dhcp_pid" "$mock_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=ap_join_lib.sh
. "$here/ap_join_lib.sh"
ap_join_namespace
ap_join_start_mock "$root/scripts/demo/networks-ap-join.json" "$work"
ap_join_follow_addresses &
dhcp_pid=$!

unset QT_QPA_PLATFORM
# As in band_move.sh: under AddressSanitizer the leak check stays off for the real app on a real
# display, whose GL driver keeps blocks to the end of the process. Memory errors still stop it.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi
ap_join_home "$work"

fail() {
    echo "FAIL: $1"
    echo "--- app log"; cat "$work/app.log" 2>/dev/null || true
    echo "--- opened"; cat "$work/opened" 2>/dev/null || true
    exit 1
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
expect_opened() {
    for _ in $(seq 100); do
        [ "$(wc -l <"$work/opened" 2>/dev/null || echo 0)" -ge "$2" ] && break
        sleep 0.2
    done
    [ "$(grep -cx 'http://192.168.1.2/#' "$work/opened" 2>/dev/null)" = "$2" ] ||
        fail "$1: the setup page was not opened as the ${2}th page"
}
expect_home_again() {
    expect_on "$1" garden
    [ "$(saved_connections)" = "$before" ] || fail "$1: the saved connections changed"
}
start_app() {
    "$app" >>"$work/app.log" 2>&1 &
    app_pid=$!
    sleep 4
}
join_for_me() {
    ap_join_open_ap_screen
    ap_join_click_join
    expect_on "$1: joined" controller
    # Only while joined: the connection of its own, held in memory only.
    [ "$(saved_connections | grep -c 'ZEL_RM318_Temp')" -ge 1 ] ||
        fail "$1: no connection for the controller's network"
}

before="$(saved_connections)"
expect_on "at start" garden
start_app

join_for_me "Back to my network"
expect_opened "after the join" 1
ap_join_click_back
expect_home_again "after Back to my network"

ap_join_click_join
expect_on "second join" controller
expect_opened "after the second join" 2
xdotool key Escape            # leave the screen
expect_home_again "after leaving the screen"

# The controller closes its network: NetworkManager ends the connection on its own.
join_for_me "the controller's network going away"
expect_opened "after the third join" 3
active="$(dbus-send --system --print-reply --dest=org.freedesktop.NetworkManager \
    /org/freedesktop/NetworkManager/Devices/wlan0 org.freedesktop.DBus.Properties.Get \
    string:org.freedesktop.NetworkManager.Device string:ActiveConnection |
    sed -n 's|.*object path "\(.*\)"|\1|p')"
dbus-send --system --print-reply --dest=org.freedesktop.NetworkManager \
    /org/freedesktop/NetworkManager org.freedesktop.NetworkManager.DeactivateConnection \
    "objpath:$active" >/dev/null
expect_home_again "after the controller's network went away"

ap_join_click_join
expect_on "fourth join" controller
expect_opened "after the fourth join" 4
xdotool key ctrl+q
wait "$app_pid" || fail "the app did not end cleanly"
app_pid=
expect_home_again "after closing the app"
if grep -qi 'psk\|password' "$work/app.log"; then
    fail "the app's output speaks of a secret"
fi
echo "ap join: joined four times; handed back on Back to my network, on leaving the screen, when the controller's network went away and on closing the app"
