#!/usr/bin/env bash
# Sets up the machine, builds the program and runs the main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build=${TRESORIO_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tresorio-cli
# Until the backup procedure exists, the main job is the help text.
"$build/bin/tresorio-cli" /?
