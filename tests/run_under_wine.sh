#!/usr/bin/env bash
# Runs one Windows test program under Wine for CTest: WINE PROGRAM ARGS...
# The program's output goes to a file first and to CTest once it has ended.
# Helpers that Wine starts for a program (the desktop's explorer.exe, a
# console host for a child started without a console) inherit its standard
# streams and may outlive it for as long as the Wine server runs: holding a
# file, they cannot keep CTest waiting for the end of a pipe.
set -u
wine=$1
shift
out=$(mktemp "${TMPDIR:-/tmp}/tresorio-wine-out-XXXXXX")
"$wine" "$@" </dev/null >"$out" 2>&1
rc=$?
cat "$out"
rm -f "$out"
exit $rc
