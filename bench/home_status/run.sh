#!/usr/bin/env bash
# run.sh BENCH APP TOOL: on the LAN of tools/wifi_enroll/tests/find_namespaces.sh (a /24 with the
# controller at .137 and another web server at .77), with the stored address .77 (another
# device, so the search runs): the bench program's figures alternating with `wifi-enroll find`
# on the same LAN (each from a neighbour table that has forgotten the controller), their
# medians and ratio, then the real app's CPU ticks while it shows the home screen for 10 s
# after its check, under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
if [ -z "${FIND_NS_PC:-}" ]; then
    exec "$root/tools/wifi_enroll/tests/find_namespaces.sh" "$0" "$@"
fi
bench="$1" app="$2" tool="$3"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
mkdir -p "$data/ZEL/ZEL Irrigation Control"
printf '[General]\nip=192.168.60.77\nbssid=02:5a:e1:00:01:37\n' \
    >"$data/ZEL/ZEL Irrigation Control/preferences.ini"
in_pc() {
    ip netns exec "$FIND_NS_PC" env HOME="$data" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$data" "$@"
}
# Each search from a neighbour table that has forgotten the controller, as after a reboot: the
# whole /24 is swept. The app's and the tool's searches alternate, so that a load that comes and
# goes weighs on both alike; each is a fresh process with the sweep's fresh allowance.
: >"$data/app-ms" >"$data/window-ms" >"$data/tool-ms"
search_ms() { sed -n 's/.*Find controller to the end of the search \([0-9.]*\) ms.*/\1/p' "$1"; }
for run in $(seq "${RUNS:-5}"); do
    ip -n "$FIND_NS_PC" neigh flush dev eth0
    in_pc env QT_QPA_PLATFORM=offscreen "$bench" 1 | tee "$data/app-run"
    search_ms "$data/app-run" >>"$data/app-ms"
    # The same from the app's window, which draws each progress update.
    ip -n "$FIND_NS_PC" neigh flush dev eth0
    in_pc xvfb-run -a -s "-screen 0 1024x768x24" "$bench" 1 window 2>/dev/null |
        sed 's/^/window /' | tee "$data/window-run"
    search_ms "$data/window-run" >>"$data/window-ms"
    ip -n "$FIND_NS_PC" neigh flush dev eth0
    # The tool's whole run, its start and exit included.
    start=$(date +%s%N)
    found="$(in_pc "$tool" find --bssid 02:5a:e1:00:01:37 2>/dev/null || true)"
    end=$(date +%s%N)
    ms="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')"
    echo "run $run: wifi-enroll find to its exit $ms ms: $found"
    echo "$ms" >>"$data/tool-ms"
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
app_median="$(median "$data/app-ms")"
window_median="$(median "$data/window-ms")"
tool_median="$(median "$data/tool-ms")"
ratio() { awk -v a="$1" -v t="$2" 'BEGIN { printf "%.3f", a / t }'; }
echo "medians of $(wc -l <"$data/tool-ms") alternating runs: wifi-enroll find $tool_median ms;" \
    "Find controller in the app $app_median ms (ratio $(ratio "$app_median" "$tool_median"))," \
    "from its window $window_median ms (ratio $(ratio "$window_median" "$tool_median"))"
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
