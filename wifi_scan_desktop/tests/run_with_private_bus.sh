#!/bin/sh
# Runs a command with a private D-Bus daemon standing in for the system bus (through
# DBUS_SYSTEM_BUS_ADDRESS), so that a mock NetworkManager can be put on it without touching
# the machine's own. The daemon ends with the command.
set -eu

dir=$(mktemp -d)
daemon=
cleanup() {
    if [ -n "$daemon" ]; then
        kill "$daemon" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" 2>"$dir/daemon.log" &
daemon=$!
tries=0
until [ -S "$dir/bus" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$daemon" 2>/dev/null; then
        echo "run_with_private_bus: dbus-daemon did not start" >&2
        cat "$dir/daemon.log" >&2
        exit 1
    fi
    sleep 0.1
done

status=0
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus" "$@" || status=$?
exit "$status"
