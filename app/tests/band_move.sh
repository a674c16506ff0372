#!/usr/bin/env bash
# The real app moves this PC to 2.4 GHz through the mock NetworkManager and hands it back, once
# when the list is left and once when the app is closed with Ctrl+Q; the saved connections stay
# as they were.
#   band_move.sh APP_PROGRAM
# Runs inside a network namespace of its own (through scripts/netns-run) with a virtual display,
# a private system bus for the mock NetworkManager and a session bus with the accessibility bus,
# through which the controls are found by name.
set -euo pipefail
app="${1:?usage: $0 APP_PROGRAM}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ "${ZEL_BAND_MOVE_INSIDE:-}" != 1 ]; then
    exec env ZEL_BAND_MOVE_INSIDE=1 "$root/scripts/netns-run" \
        "$root/scripts/with-display" 420x760x24 "$0" "$@"
fi
if [ "${ZEL_BAND_MOVE_INSIDE:-}" = 1 ] && [ -z "${DBUS_SYSTEM_BUS_ADDRESS:-}" ]; then
    exec env ZEL_BAND_MOVE_INSIDE=2 "$root/wifi_scan_desktop/tests/run_with_private_bus.sh" "$0" "$@"
fi
if [ "${ZEL_BAND_MOVE_INSIDE:-}" = 2 ]; then
    exec env ZEL_BAND_MOVE_INSIDE=3 dbus-run-session -- "$0" "$@"
fi

# The WiFi adapter NetworkManager names; its peer stays inside this namespace.
ip link add wlan0 type veth peer name air0
ip addr add 192.168.1.20/24 dev wlan0
for link in wlan0 air0; do ip link set "$link" up; done
ip route replace default via 192.168.1.1 dev wlan0 onlink

# shellcheck source=app_driver.sh
. "$here/app_driver.sh"
work="$(mktemp -d)"
mock_pid=
app_pid=
cleanup() {
    driver_stop
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$mock_pid" ] && kill "$mock_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM
# Under AddressSanitizer (scripts/test-phases/20-asan) the leak check stays off for this test
# alone: the real app on a real display ends with blocks that the GL driver and Qt Quick keep to
# the end of the process (from unloaded modules, no frame of ours). Memory errors still stop it.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/home/cache" \
    XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

/usr/bin/python3 "$root/wifi_scan_desktop/tests/mock_networkmanager.py" \
    "$root/scripts/demo/networks-band-move.json" >"$work/mock.log" 2>&1 &
mock_pid=$!
for _ in $(seq 100); do grep -q ready "$work/mock.log" && break; sleep 0.1; done
driver_start || { echo "FAIL: no accessibility listener"; exit 1; }

access_point() {
    dbus-send --system --print-reply --dest=org.freedesktop.NetworkManager \
        /org/freedesktop/NetworkManager/Devices/wlan0 org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.NetworkManager.Device.Wireless string:ActiveAccessPoint |
        sed -n 's|.*object path "/org/freedesktop/NetworkManager/AccessPoint/\(.*\)"|\1|p'
}
saved() {
    dbus-send --system --print-reply --dest=org.freedesktop.NetworkManager \
        /org/freedesktop/NetworkManager/Settings/0 \
        org.freedesktop.NetworkManager.Settings.Connection.GetSettings | tail -n +2
}
expect() {
    local now
    for _ in $(seq 50); do
        now="$(access_point)"
        [ "$now" = "$2" ] && return 0
        sleep 0.2
    done
    echo "FAIL: $1: on $now, not $2"
    cat "$work/app.log"
    exit 1
}
# From the Setup Mode screen to the list, and "Use 2.4 GHz for the setup" in its notice.
move_from_setup_mode() {
    driver_click "Next" && driver_click "Use 2.4 GHz for the setup" 100 || {
        cat "$work/app.log"
        exit 1
    }
}

before="$(saved)"
expect "at start" garden5
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
driver_click "Configure" 100 || { cat "$work/app.log"; exit 1; }
move_from_setup_mode
expect "after the move" garden
xdotool key Escape            # leave the list, back to the Setup Mode screen
expect "after leaving the list" garden5
move_from_setup_mode
expect "after the second move" garden
xdotool key ctrl+q
wait "$app_pid" || { echo "FAIL: the app did not end cleanly"; cat "$work/app.log"; exit 1; }
app_pid=
expect "after closing the app" garden5
if [ "$(saved)" != "$before" ]; then
    echo "FAIL: a saved connection changed"
    exit 1
fi
echo "band move: moved twice, handed back on leaving the list and on closing the app"
