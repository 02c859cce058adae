#!/usr/bin/env bash
# Renders docs/tresorio-window-windows.png, the README's picture of the
# Windows window: tresorio.exe cross-built, run under Wine on a virtual X
# screen on a small Korvi installation (tests/gui/win32/window_wine_lib.sh),
# a backup made with "Spusť", then the list of backups shown, and the window
# saved by window_driver.exe.
#
#   bash scripts/window-picture-windows.sh [OUT.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/tresorio-window-windows.png}
prefix=$("$root/scripts/setup-windows.sh" | tail -1)
build=${TRESORIO_WINDOWS_BUILD_DIR:-$root/build-windows}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTRESORIO_MINGW_PREFIX="$prefix" >/dev/null
cmake --build "$build" -j "${TRESORIO_JOBS:-$(nproc)}" --target tresorio window_driver

source "$root/tests/gui/win32/window_wine_lib.sh"
window_setup wine "$build/bin/tresorio.exe" "$build/tests/helpers/window_driver.exe"
start_window "Golden Graphite"
mkdir -p "$(dirname "$out")"
drive wait-window 60 click "Spusť" answer OK 60 wait-log "Dokončeno." 120 wait-enabled "Spusť" 60 \
  click "Obnovit ze seznamu" wait-enabled "Spusť" 10 shot "$(winepath -w "$work")\\window.png"
stop_window
cp "$work/window.png" "$out"
echo "== $out"
