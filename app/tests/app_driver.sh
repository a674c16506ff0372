# Drives the real app on a virtual display by what a screen reader sees of it: controls are found
# by their accessible names (atspi_listener.py) and clicked where they are, so no click depends
# on a layout's pixels. Sourced by the tests and screenshot scripts that run the app's window.
#   driver_start              once, in a session bus (dbus-run-session): starts the listener
#   driver_stop               ends it (also on the way out of the sourcing script's trap)
#   driver_click NAME [TRIES] waits until a control of that name shows, then clicks its middle
#   driver_wait NAME [TRIES]  waits until it shows (a try is about 0.2 s; 50 by default)
#   driver_gone NAME [TRIES]  waits until nothing of that name shows
#   driver_text NAME [TRIES]  waits until it shows; driver_answer is then the text it holds
#   driver_tree               driver_answer is every node the accessibility clients see, as JSON
#   driver_fill_screen W H    before the app starts: its window reopens at the screen's top left
#                             corner, W×H (the screen's size at scale 1), as a user left it
# The app needs QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (exported here), the same session bus and
# DISPLAY; xdotool moves the pointer. A driver_* that fails prints why and returns 1. Call them
# in the script's own shell, never in a pipe or $(...): bash keeps the listener's pipes from
# subshells.

driver_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
driver_line=

driver_start() {
    coproc DRIVER_LISTENER { exec /usr/bin/python3 "$driver_here/atspi_listener.py" --quiet; }
    read -r -t 20 -u "${DRIVER_LISTENER[0]}" driver_line || {
        echo "driver: the accessibility listener did not start" >&2
        return 1
    }
}

driver_stop() {
    if [ -n "${DRIVER_LISTENER_PID:-}" ]; then
        kill "$DRIVER_LISTENER_PID" 2>/dev/null || true
        wait "$DRIVER_LISTENER_PID" 2>/dev/null || true
    fi
}

# Asks the listener one command and keeps its one-line answer in driver_line.
driver_ask() {
    printf '%s\n' "$1" >&"${DRIVER_LISTENER[1]}"
    read -r -t 30 -u "${DRIVER_LISTENER[0]}" driver_line
}

# Sets driver_x and driver_y to the middle of the first control of that name that shows.
driver_find() {
    local name="$1" tries="${2:-50}" answer
    for ((try = 0; try < tries; try++)); do
        driver_ask "where $name" || return 1
        # Qt 6.4's bridge gives places in the app's own pixels, unscaled by QT_SCALE_FACTOR.
        answer="$(printf '%s' "$driver_line" | /usr/bin/python3 -c '
import json, sys
place, scale = json.load(sys.stdin), float(sys.argv[1])
if "where" in place:
    print(round((place["x"] + place["width"] / 2) * scale),
          round((place["y"] + place["height"] / 2) * scale))' "${QT_SCALE_FACTOR:-1}")"
        if [ -n "$answer" ]; then
            read -r driver_x driver_y <<<"$answer"
            return 0
        fi
        sleep 0.2
    done
    return 1
}

driver_wait() {
    driver_find "$@" || { echo "driver: \"$1\" did not show" >&2; return 1; }
}

driver_gone() {
    local tries="${2:-50}"
    for ((try = 0; try < tries; try++)); do
        driver_find "$1" 1 || return 0
        sleep 0.2
    done
    echo "driver: \"$1\" still shows" >&2
    return 1
}

driver_click() {
    driver_wait "$@" || return 1
    xdotool mousemove "$driver_x" "$driver_y" click 1
}

driver_text() {
    driver_wait "$@" || return 1
    driver_answer="$(printf '%s' "$driver_line" | /usr/bin/python3 -c '
import json, sys
print(json.load(sys.stdin)["node"].get("text", ""))')"
}

driver_fill_screen() {
    local data="$XDG_DATA_HOME/ZEL/ZEL Irrigation Control"
    mkdir -p "$data"
    printf '[window]\nx=0\ny=0\nwidth=%s\nheight=%s\nmaximized=false\n' "$1" "$2" \
        >"$data/preferences.ini"
}

driver_tree() {
    driver_ask tree && driver_answer="$driver_line"
}
