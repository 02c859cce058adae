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
# A Czech Windows: Wine takes the ANSI code page (1250) and the OEM one (852)
# from the locale, and the encoding of the Linux file names from its
# character set, which only a compiled locale tells (without one every name
# with a Czech letter is "not found"). So the locale is compiled for this run
# from Debian's sources, leaving the machine's locales alone, and the whole
# Windows half runs in it. The tests that show another code page set their own.
mkdir "$wine_home/locale"
localedef -i cs_CZ -f UTF-8 "$wine_home/locale/cs_CZ.UTF-8"
export LOCPATH=$wine_home/locale
# Bash looks the new locale up without LOCPATH and complains; what it starts finds it.
export LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8 2>/dev/null
source "$root/scripts/wine-prefix.sh"
start_wine_prefix
cd "$build"
ctest --output-on-failure -j "${TRESORIO_JOBS:-$(nproc)}" "$@"
