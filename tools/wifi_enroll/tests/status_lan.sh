#!/usr/bin/env bash
# `wifi-enroll status` on the LAN that find_namespaces.sh builds (run it inside that script): the
# controller (02:5a:e1:00:01:37) serving HTTP at 192.168.60.137, another host serving HTTP at
# .77. The app's preference file, in a data folder of the test's own, says the controller is at
# .77: the tool says another device answers there and, with --find, finds it at .137, and never
# writes the file. Without a stored BSSID an answer is only a web page.
set -euo pipefail
tool="$1"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
failures=0

# run EXPECTED_EXIT EXPECTED_STDOUT ARG...: the tool in the PC's namespace.
run() {
    local expected_exit="$1" expected="$2"
    shift 2
    local output status=0
    output="$(ip netns exec "$FIND_NS_PC" env XDG_DATA_HOME="$data" HOME="$data" "$tool" status "$@" 2>"$data/errors")" || status=$?
    if [ "$status" != "$expected_exit" ] || [ "$output" != "$expected" ]; then
        echo "FAIL: status $* -> exit $status, output:" >&2
        printf '%s\n' "$output" >&2
        echo "expected exit $expected_exit, output:" >&2
        printf '%s\n' "$expected" >&2
        cat "$data/errors" >&2
        failures=$((failures + 1))
    else
        echo "PASS: status $*"
    fi
}

run 2 "" # nothing stored
run 0 "Controller answers at 192.168.60.137" --ip 192.168.60.137 --bssid 02:5a:e1:00:01:37
run 1 "A web page answers at 192.168.60.77; this PC cannot tell whether it is the controller." \
    --ip 192.168.60.77
run 1 "No answer from the controller at 192.168.60.99." --ip 192.168.60.99
run 1 "The card opens http://http://192.168.60.137//, which does not lead to a controller: correct the address in Settings." \
    --ip http://192.168.60.137/

folder="$data/ZEL/ZEL Irrigation Control"
mkdir -p "$folder"
printf '[General]\nip=192.168.60.77\nbssid=02:5a:e1:00:01:37\n' >"$folder/preferences.ini"
chmod a-w "$folder/preferences.ini"
before="$(sha256sum "$folder/preferences.ini")"
run 1 "Another device answers at 192.168.60.77: the controller has moved."
# An address given with --ip is judged against the stored BSSID, unless --bssid replaces it.
run 0 "Controller answers at 192.168.60.137" --ip 192.168.60.137
run 1 "Another device answers at 192.168.60.77: the controller has moved." --ip 192.168.60.77
run 0 "Controller answers at 192.168.60.77" --ip 192.168.60.77 --bssid 02:5a:e1:00:00:77
run 0 "Another device answers at 192.168.60.77: the controller has moved.
192.168.60.137" --find
if [ "$(sha256sum "$folder/preferences.ini")" != "$before" ]; then
    echo "FAIL: the preference file changed" >&2
    failures=$((failures + 1))
fi
exit "$failures"
