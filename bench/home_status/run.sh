#!/usr/bin/env bash
# run.sh BENCH APP: on the LAN of tools/wifi_enroll/tests/find_namespaces.sh (a /24 with the
# controller at .137 and another web server at .77), with the stored address .77 (another
# device, so the search runs): the bench program's figures, then the real app's CPU ticks while
# it shows the home screen for 10 s after its check, under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
if [ -z "${FIND_NS_PC:-}" ]; then
    exec "$root/tools/wifi_enroll/tests/find_namespaces.sh" "$0" "$@"
fi
bench="$1" app="$2"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
mkdir -p "$data/ZEL/ZEL Irrigation Control"
printf '[General]\nip=192.168.60.77\nbssid=02:5a:e1:00:01:37\n' \
    >"$data/ZEL/ZEL Irrigation Control/preferences.ini"
in_pc() {
    ip netns exec "$FIND_NS_PC" env HOME="$data" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$data" "$@"
}
# Each search from a neighbour table that has forgotten the controller, as after a reboot: the
# whole /24 is swept.
for _ in $(seq "${RUNS:-5}"); do
    ip -n "$FIND_NS_PC" neigh flush dev eth0
    in_pc env QT_QPA_PLATFORM=offscreen "$bench" 1
done
in_pc env QT_QPA_PLATFORM=offscreen "$bench" 0 idle

# The real app: started, left 5 s for its check, then watched for 10 s.
in_pc xvfb-run -a -s "-screen 0 420x760x24" bash -c '
    "$1" >/dev/null 2>&1 &
    pid=$!
    sleep 5
    ticks() { awk "{print \$14 + \$15}" "/proc/$pid/stat"; }
    before=$(ticks)
    sleep 10
    after=$(ticks)
    kill "$pid"
    echo "the app idle on home for 10 s after its check: $((after - before)) CPU ticks"
' _ "$app"
