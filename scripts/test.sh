#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the tests: the Linux half
# (with the threaded test programs once more under ThreadSanitizer), then the
# Windows half (cross-built, run under Wine). TRESORIO_TESTS=linux or
# TRESORIO_TESTS=windows runs one half alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
which=${TRESORIO_TESTS:-all}
case $which in
  all | linux | windows) ;;
  *) echo "test.sh: TRESORIO_TESTS must be linux, windows or all, not \"$which\"" >&2; exit 2 ;;
esac
if [[ $which != windows ]]; then
  "$root/scripts/setup.sh"
  build=${TRESORIO_BUILD_DIR:-$root/build}
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)"
  (cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@")
  # The threaded test programs again under ThreadSanitizer, in a build folder
  # of their own (TRESORIO_TSAN=off leaves them out of a quick local run).
  if [[ ${TRESORIO_TSAN:-on} != off ]]; then
    TRESORIO_BUILD_DIR=$build "$root/scripts/test-tsan.sh"
  fi
fi
if [[ $which != linux ]]; then
  "$root/scripts/test-windows.sh" "$@"
fi
