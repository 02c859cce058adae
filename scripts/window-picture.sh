#!/usr/bin/env bash
# Renders docs/tresorio-window.png, the README's picture of the window, from
# the demo Korvi installation (made on the first run as scripts/run.sh makes
# it, in $TRESORIO_DEMO_DIR or else the user's data folder): the services run,
# the window backs up into the demo's backup folder with "Spusť" and shows
# the list of its backups, and window-picture saves the window on Qt's
# offscreen platform. The services are stopped again afterwards.
#
#   bash scripts/window-picture.sh [OUT.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/tresorio-window.png}
"$root/scripts/setup.sh"
build=${TRESORIO_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target window-picture tresorio-regedit demo-password

source "$root/scripts/demo/demo-up.sh"
mkdir -p "$demo/Zalohy"
QT_QPA_PLATFORM=offscreen "$build/bin/window-picture" "$out" "$demo/Zalohy/"
echo "== $out"
