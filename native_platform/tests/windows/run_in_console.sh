#!/usr/bin/env bash
# Runs a test program under wine inside a pseudo-terminal, without which wine gives a program
# no console, and shows its report: the program writes the report to standard output, which
# goes to a file here, and opens the console itself (CONIN$, CONOUT$) for the cases that need
# one. Usage: run_in_console.sh WINE PROGRAM REPORT_FILE
set -euo pipefail
wine="$1" program="$2" report="$3"
rm -f "$report"
status=0
# The console's own drawing on the terminal is of no interest.
script -qec "$(printf '%q %q >%q' "$wine" "$program" "$report")" /dev/null >/dev/null </dev/null || status=$?
cat "$report" 2>/dev/null || echo "no report from $program"
exit "$status"
