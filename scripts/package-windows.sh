#!/usr/bin/env bash
# The Windows package: cross-builds the programs and writes into dist/ (or
# the folder given) a zip of them and an installer made with Debian's nsis.
#   bash scripts/package-windows.sh [OUT_DIR]
# TRESORIO_WINDOWS_BUILD_DIR names a build folder that holds the programs
# already (the tests' build); else they are built in build-windows/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/dist}" && cd "${1:-$root/dist}" && pwd)
version=$(sed -n 's/^project(tresorio VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
build=${TRESORIO_WINDOWS_BUILD_DIR:-}
if [[ -z $build ]]; then
  build=$root/build-windows
  prefix=$("$root/scripts/setup-windows.sh" | tail -1)
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTRESORIO_MINGW_PREFIX="$prefix" >/dev/null
  cmake --build "$build" -j "${TRESORIO_JOBS:-$(nproc)}" --target tresorio tresorio-cli
fi
programs=("$build/bin/tresorio.exe" "$build/bin/tresorio-cli.exe")
for p in "${programs[@]}"; do [[ -f $p ]] || { echo "package-windows: $p is missing" >&2; exit 1; }; done

staging=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-package-XXXXXX")
trap 'rm -rf "$staging"' EXIT
cp "${programs[@]}" "$staging/"
# The programs as they are built carry their symbols; the package does not.
x86_64-w64-mingw32-strip "$staging"/*.exe

zip=$out/tresorio-$version-windows.zip
rm -f "$zip"
(cd "$staging" && 7zz a -tzip -bso0 -bsp0 "$zip" tresorio.exe tresorio-cli.exe)
setup=$out/tresorio-$version-setup.exe
makensis -V2 -DVERSION="$version" -DSOURCE="$staging" -DOUTFILE="$setup" "$root/scripts/windows/tresorio.nsi" >/dev/null
echo "$zip"
echo "$setup"
