#!/usr/bin/env bash
# Runs one Windows test program under Wine for CTest:
#   run_under_wine.sh [--own-prefix] WINE PROGRAM ARGS...
# The program's output goes to a file first and to CTest once it has ended.
# Helpers that Wine starts for a program (the desktop's explorer.exe, a
# console host for a child started without a console) inherit its standard
# streams and may outlive it for as long as the Wine server runs: holding a
# file, they cannot keep CTest waiting for the end of a pipe.
# With --own-prefix the program runs in a Wine prefix made for it alone (with
# its own server, ended afterwards): for a program that registers services
# under the product's own names.
set -u
own_prefix=false
if [[ ${1:-} == --own-prefix ]]; then
  own_prefix=true
  shift
fi
wine=$1
shift
out=$(mktemp "${TMPDIR:-/tmp}/tresorio-wine-out-XXXXXX")
if $own_prefix; then
  wine_home=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-wine-XXXXXX")
  export WINEPREFIX=$wine_home/prefix
  trap 'wineserver -k >/dev/null 2>&1; rm -rf "$wine_home"' EXIT
  source "$(dirname "$0")/../scripts/wine-prefix.sh"
  start_wine_prefix
fi
"$wine" "$@" </dev/null >"$out" 2>&1
rc=$?
cat "$out"
rm -f "$out"
exit $rc
