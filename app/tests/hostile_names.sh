#!/usr/bin/env bash
# The real app, its real NetworkManager scanner and a mock NetworkManager that lists networks
# named to hurt: markup, an <img> pointing at a local web server, "&", a right-to-left override,
# line breaks, terminal escapes, bytes that are not UTF-8. The app must live through showing the
# list and each row's password dialog, and nothing may fetch from the web server.
#   hostile_names.sh APP_PROGRAM [SCREENSHOT_DIR]
# Runs inside a network namespace of its own (through scripts/netns-run) with a virtual display.
set -euo pipefail
app="${1:?usage: $0 APP_PROGRAM [SCREENSHOT_DIR]}"
shots="${2:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ "${ZEL_HOSTILE_INSIDE:-}" != 1 ]; then
    exec env ZEL_HOSTILE_INSIDE=1 "$root/scripts/netns-run" \
        "$root/scripts/with-display" 420x760x24 "$0" "$@"
fi

work="$(mktemp -d)"
pids=()
# Ends a helper with all its descendants (the private bus, the mock and the app), children first.
kill_tree() {
    local child
    for child in $(pgrep -P "$1"); do kill_tree "$child"; done
    kill "$1" 2>/dev/null || true
}
cleanup() {
    for pid in "${pids[@]}"; do kill_tree "$pid"; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The web server the <img> and <a> names point at: it logs every request it gets.
/usr/bin/python3 -c '
import http.server, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(sys.argv[1], "a") as log: log.write(self.path + "\n")
        self.send_response(200); self.end_headers()
    def log_message(self, *args): pass
http.server.HTTPServer(("127.0.0.1", 8087), Handler).serve_forever()
' "$work/requests.log" &
pids+=($!)

# A real window on the virtual display, whatever the test runner asked of other tests.
unset QT_QPA_PLATFORM
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME"
"$root/wifi_scan_desktop/tests/run_with_private_bus.sh" /usr/bin/python3 \
    "$root/wifi_scan_desktop/tests/mock_networkmanager.py" "$here/data/hostile_networks.json" \
    --then "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

alive() {
    if ! kill -0 "$app_pid" 2>/dev/null; then
        echo "FAIL: the app ended $1"
        cat "$work/app.log"
        exit 1
    fi
}
shot() {
    if [ -n "$shots" ]; then
        mkdir -p "$shots"
        import -window root "$shots/$1.png"
    fi
}
click() {
    xdotool mousemove "$1" "$2" click 1
}

sleep 4
alive "at start"
click 342 719; sleep 1.2      # Configure
click 350 719; sleep 4        # Next: the list of networks
alive "showing the list"
shot hostile-list
# Each row opens its dialog; Escape closes it. Rows are about 48 pixels apart.
for y in 120 168 216 264 312 360 408 456 504 552 600; do
    click 210 "$y"; sleep 0.8
    alive "opening the row at y=$y"
    [ "$y" = 408 ] && shot hostile-dialog
    xdotool key Escape; sleep 0.5
done
# Alt with each letter of the "&" name must open nothing (no shortcut from a network name).
xdotool key alt+j alt+t; sleep 0.5
alive "after Alt+J"

if [ -s "$work/requests.log" ]; then
    echo "FAIL: the web server was asked for:"
    cat "$work/requests.log"
    exit 1
fi
if grep -q $'\033\\[2J' "$work/app.log"; then
    echo "FAIL: a terminal escape from a network name reached the console"
    exit 1
fi
echo "hostile names: the app lived through the list and every dialog; no request reached the web server"
