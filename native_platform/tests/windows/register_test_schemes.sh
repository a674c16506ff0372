#!/usr/bin/env bash
# Writes the URL schemes that tst_url_handler asks about into HKCR of the wine prefix in
# WINEPREFIX. Usage: register_test_schemes.sh WINE
set -euo pipefail
wine="${1:-wine}"
add() { "$wine" reg add "$@" /f >/dev/null; }

add 'HKCR\zel-test-handler' /ve /d 'URL:ZEL test handler'
add 'HKCR\zel-test-handler' /v 'URL Protocol' /d ''
add 'HKCR\zel-test-handler\shell\open\command' /ve /d 'C:\windows\notepad.exe "%1"'

long="C:\\windows\\notepad.exe $(printf 'x%.0s' $(seq 1 3000)) \"%1\""
add 'HKCR\zel-test-long' /v 'URL Protocol' /d ''
add 'HKCR\zel-test-long\shell\open\command' /ve /d "$long"

add 'HKCR\zel-test-no-command' /ve /d 'URL:ZEL test without a command'
add 'HKCR\zel-test-no-command' /v 'URL Protocol' /d ''
