# Shared by ap_join.sh and scripts/screenshots-ap-join: the namespace's WiFi link, the mock
# NetworkManager, the address the controller's network would give, the app's home and the
# clicks on the Access Point Mode screen. Sourced inside a namespace of the caller's own, with a
# virtual display and a private bus; it never touches the machine's own links or bus.

# wlan0, the adapter NetworkManager names, on the home network; its peer stays in the namespace.
ap_join_namespace() {
    ip link add wlan0 type veth peer name air0
    ip addr add 10.20.0.20/24 dev wlan0
    for link in wlan0 air0; do ip link set "$link" up; done
    ip route replace default via 10.20.0.1 dev wlan0 onlink
}

# ap_join_start_mock SCENARIO WORK: sets mock_pid.
ap_join_start_mock() {
    /usr/bin/python3 "$root/wifi_scan_desktop/tests/mock_networkmanager.py" "$1" \
        >"$2/mock.log" 2>&1 &
    mock_pid=$!
    for _ in $(seq 100); do grep -q ready "$2/mock.log" && break; sleep 0.1; done
    grep -q ready "$2/mock.log" || { echo "FAIL: the mock did not start"; cat "$2/mock.log"; exit 1; }
}

active_access_point() {
    dbus-send --system --print-reply --dest=org.freedesktop.NetworkManager \
        /org/freedesktop/NetworkManager/Devices/wlan0 org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.NetworkManager.Device.Wireless string:ActiveAccessPoint 2>/dev/null |
        sed -n 's|.*object path "/org/freedesktop/NetworkManager/AccessPoint/\(.*\)"|\1|p'
}

# Every connection NetworkManager holds, with its settings, one per line.
saved_connections() {
    /usr/bin/python3 - <<'EOF'
import dbus
bus = dbus.SystemBus()
name = 'org.freedesktop.NetworkManager'
settings = dbus.Interface(bus.get_object(name, '/org/freedesktop/NetworkManager/Settings'),
                          'org.freedesktop.NetworkManager.Settings')
for path in settings.ListConnections():
    connection = dbus.Interface(bus.get_object(name, path),
                                'org.freedesktop.NetworkManager.Settings.Connection')
    values = connection.GetSettings()
    print(path, sorted((group, sorted((key, bytes(value).decode('utf-8', 'replace')
                                       if isinstance(value, dbus.Array) else str(value))
                                      for key, value in keys.items()))
                       for group, keys in values.items()))
EOF
}

# What DHCP on the controller's network would do: wlan0 has an address beside 192.168.1.2 while
# the device is on the controller's access point, and its home address and default route (which
# went with the flush) otherwise, DELAY seconds (0 by default) after it is back on the home one.
#   ap_join_follow_addresses [DELAY]
ap_join_follow_addresses() {
    local on=
    while true; do
        if [ "$(active_access_point)" = controller ]; then
            if [ "$on" != controller ]; then
                ip addr flush dev wlan0
                ip addr add 192.168.1.10/24 dev wlan0
                on=controller
            fi
        elif [ "$on" != home ]; then
            ip addr flush dev wlan0
            [ -z "$on" ] || sleep "${1:-0}"
            ip addr add 10.20.0.20/24 dev wlan0
            ip route replace default via 10.20.0.1 dev wlan0 onlink
            on=home
        fi
        sleep 0.2
    done
}

# ap_join_home WORK: a fresh home for the app, its window at the top left corner, and an
# "xdg-open" that only writes the URL it is given to WORK/opened.
ap_join_home() {
    export HOME="$1/home" XDG_DATA_HOME="$1/home/data" XDG_CONFIG_HOME="$1/home/config"
    local data="$XDG_DATA_HOME/ZEL/ZEL Irrigation Control"
    mkdir -p "$data" "$1/bin"
    printf '[window]\nx=0\ny=0\nwidth=420\nheight=760\nmaximized=false\n' >"$data/preferences.ini"
    printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$1" >"$1/bin/xdg-open"
    chmod +x "$1/bin/xdg-open"
    export PATH="$1/bin:$PATH"
}

ap_join_click() {
    xdotool mousemove "$(($1 * ${scale:-1}))" "$(($2 * ${scale:-1}))" click 1
}
ap_join_open_ap_screen() { ap_join_click 90 719; sleep 1.5; }
ap_join_click_join() { ap_join_click 210 663; }
ap_join_click_back() { ap_join_click 210 663; }
