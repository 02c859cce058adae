#!/usr/bin/env bash
# Renders docs/tresorio-window-windows.png, the README's picture of the
# Windows window: tresorio.exe cross-built, run under Wine on a virtual X
# screen on the Korvi demo installation in a Wine prefix of its own, its
# services running (tests/gui/win32/window_wine_lib.sh), a backup made with
# "Spusť" (the services stopped, gbak's round trip, the services started
# again), then the list of backups shown, and the window saved by
# window_driver.exe; then the settings page ("Nastavení >>") for the
# technician's guide (docs/navod.md).
#
#   bash scripts/window-picture-windows.sh [OUT.png [SETTINGS.png]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/tresorio-window-windows.png}
settings_out=${2:-$root/docs/tresorio-settings-windows.png}
prefix=$("$root/scripts/setup-windows.sh" | tail -1)
build=${TRESORIO_WINDOWS_BUILD_DIR:-$root/build-windows}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTRESORIO_MINGW_PREFIX="$prefix" >/dev/null
cmake --build "$build" -j "${TRESORIO_JOBS:-$(nproc)}" --target tresorio window_driver \
  demo-password test_service instsvc firebird_tool_handover

source "$root/tests/gui/win32/window_wine_lib.sh"
window_setup wine "$build/bin/tresorio.exe" "$build/tests/helpers/window_driver.exe"
demo_installation
window_settings='GBAKBefore=1\r\n'
start_window "Golden Graphite"
mkdir -p "$(dirname "$out")"
drive wait-window 60 click "Spusť" answer OK 60 wait-log "Dokončeno." 180 wait-enabled "Spusť" 60 \
  click "Obnovit ze seznamu" wait-enabled "Spusť" 10 shot "$(winepath -w "$work")\\window.png" \
  click "Nastavení >>" shot "$(winepath -w "$work")\\settings.png" >"$work/drive.out" ||
  { cat "$work/drive.out"; fail "the backup or the picture"; }
# A backup that showed an error box is no picture for the README.
! grep '^box:' "$work/drive.out" || fail "the backup showed a box"
stop_window
cp "$work/window.png" "$out"
cp "$work/settings.png" "$settings_out"
echo "== $out"
echo "== $settings_out"
