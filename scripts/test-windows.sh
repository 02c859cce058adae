#!/usr/bin/env bash
# The Windows half of the tests: cross-builds the programs and the test
# programs with mingw-w64 and runs them under Wine, in a Wine prefix made for
# this run in a temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$("$root/scripts/setup-windows.sh" | tail -1)
build=${TRESORIO_WINDOWS_BUILD_DIR:-$root/build-windows}
# Unoptimised: the build is the cost here, not the tests' speed.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTRESORIO_MINGW_PREFIX="$prefix" >/dev/null
cmake --build "$build" -j "${TRESORIO_JOBS:-$(nproc)}"

# Without the debugger a crash ends the program at once; without Mono and
# Gecko the prefix is made in seconds; without the menu builder nothing is
# written to the host's desktop menus.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"
wine_home=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-wine-XXXXXX")
export WINEPREFIX=$wine_home/prefix
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$wine_home"
}
trap cleanup EXIT
# The prefix first, with its output nowhere: the services Wine starts for it
# would otherwise keep a pipe of this script open. Then one server for the
# whole run, so a program starts in a fraction of a second. The first program
# the server runs starts Wine's services again, and they keep that program's
# standard streams for as long as the server lives: started by a test, they
# would hold CTest's pipe open and the test would never end. So a first
# program runs here, with its streams going nowhere.
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
cd "$build"
ctest --output-on-failure -j "${TRESORIO_JOBS:-$(nproc)}" "$@"
