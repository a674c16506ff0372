#!/usr/bin/env bash
# Runs tst_preference_faults in a private mount namespace with a preference file in a folder
# bound read-only and one on a tiny tmpfs that is full. Root ignores file modes, so mounts are
# the only way to make its writes fail; they vanish with the namespace.
#   preference_faults.sh TEST_PROGRAM
# Without root, which the mounts need, the test runs without them and skips the write faults.
set -euo pipefail
program="${1:?usage: $0 TEST_PROGRAM}"
if [ "$(id -u)" -ne 0 ]; then
    echo "preference_faults.sh: no root, so no mounts: the write faults are skipped"
    QT_QPA_PLATFORM=offscreen exec "$program"
fi

base="$(mktemp -d -t zel-preference-faults.XXXXXX)"
trap 'rm -rf "$base"' EXIT

unshare --mount --propagation private -- bash -euo pipefail -c '
base="$1"; program="$2"
stored="[General]\nip=192.168.1.2\n"

mkdir "$base/readonly" "$base/full"
printf "$stored" > "$base/readonly/preferences.ini"
printf "[General]\nip=192.168.1.3\n[win dow" > "$base/readonly/damaged.ini"
mount --bind "$base/readonly" "$base/readonly"
mount -o remount,bind,ro "$base/readonly"

mount -t tmpfs -o size=16k zel-full-disk "$base/full"
printf "$stored" > "$base/full/preferences.ini"
dd if=/dev/zero of="$base/full/filler" bs=4k 2>/dev/null || true

ZEL_READONLY_PREFERENCES="$base/readonly/preferences.ini" \
ZEL_READONLY_DAMAGED_PREFERENCES="$base/readonly/damaged.ini" \
ZEL_FULL_DISK_PREFERENCES="$base/full/preferences.ini" \
QT_QPA_PLATFORM=offscreen "$program"
' preference_faults "$base" "$program"
