#!/usr/bin/env bash
# Runs a test program as an application of a desktop session of its own: a virtual display, a
# session bus with the AT-SPI accessibility bus and its registry, and Qt's AT-SPI bridge on, so
# that a listener of the test's own hears every event, as any process of a session can.
#   accessibility_bus.sh PROGRAM [ARG...]
# Inside a network namespace of its own (scripts/netns-run); the bus sockets live in a private
# runtime folder, so that runs side by side never meet.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ "${ZEL_ACCESSIBILITY_BUS_INSIDE:-}" != 1 ]; then
    exec env ZEL_ACCESSIBILITY_BUS_INSIDE=1 "$root/scripts/netns-run" \
        "$root/scripts/with-display" 800x900x24 "$0" "$@"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/home/cache" \
    XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# A real window on the virtual display, whatever the test runner asked of other tests; drawn
# without OpenGL, as nothing here looks at pixels.
export QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Under AddressSanitizer (scripts/test-phases/20-asan) the leak check stays off for this test
# alone: on a real display Qt Quick keeps the textures of the icons it drew in a cycle of its
# own to the end of the process (18 blocks, no frame of ours). Memory errors still stop it.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi
dbus-run-session -- "$@"
