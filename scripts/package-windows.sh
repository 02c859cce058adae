#!/usr/bin/env bash
# The Windows package: the Release build of the two programs (optimised,
# NDEBUG), stripped, in a zip and an installer made with Debian's nsis,
# written into dist/ (or the folder given), both named with the project's
# version (CMakeLists.txt).
#   bash scripts/package-windows.sh [OUT_DIR]
# TRESORIO_WINDOWS_RELEASE_DIR: the Release build folder (build-windows-release/
# by default; never the tests' unoptimised build-windows/). It is configured
# when new and the two programs are brought up to date in it; a folder of any
# other build type is refused.
# TRESORIO_SIGN_PKCS12 and TRESORIO_SIGN_PASSWORD (and optionally
# TRESORIO_SIGN_TIMESTAMP_URL), in the environment: both programs, the
# uninstaller and the installer are signed (scripts/windows/sign.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/dist}" && cd "${1:-$root/dist}" && pwd)
fail() { echo "package-windows: $*" >&2; exit 1; }
version=$(sed -n 's/^project(tresorio VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no three-part version in CMakeLists.txt's project(): '$version'"

build=${TRESORIO_WINDOWS_RELEASE_DIR:-$root/build-windows-release}
if [[ -f $build/CMakeCache.txt ]]; then
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
  [[ $type == Release ]] || fail "$build is a '$type' build; the package holds only a Release build"
else
  prefix=${TRESORIO_MINGW_PREFIX:-$("$root/scripts/setup-windows.sh" | tail -1)}
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTRESORIO_MINGW_PREFIX="$prefix" >/dev/null
fi
# Only the two programs: the test programs are not shipped.
cmake --build "$build" -j "${TRESORIO_JOBS:-$(nproc)}" --target tresorio tresorio-cli >/dev/null
programs=("$build/bin/tresorio.exe" "$build/bin/tresorio-cli.exe")
for p in "${programs[@]}"; do [[ -f $p ]] || fail "$p is missing"; done

sign=()
if [[ -n ${TRESORIO_SIGN_PKCS12:-} ]]; then
  [[ -f $TRESORIO_SIGN_PKCS12 ]] || fail "TRESORIO_SIGN_PKCS12 names no file: $TRESORIO_SIGN_PKCS12"
  sign=(bash "$root/scripts/windows/sign.sh")
fi

staging=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-package-XXXXXX")
trap 'rm -rf "$staging"' EXIT
cp "${programs[@]}" "$staging/"
# The programs as they are built carry their symbols; the package does not.
x86_64-w64-mingw32-strip "$staging"/*.exe
if ((${#sign[@]})); then
  for p in "$staging"/*.exe; do "${sign[@]}" "$p"; done
fi
cp "$root/LICENSE" "$staging/LICENSE.txt"
# The technician's guide as a web page with its pictures, in navod\; the
# installer's lines that put and delete exactly these files (guide.nsh).
mkdir "$staging/navod"
guide=$root/docs/navod.md
pictures=$(grep -o '!\[[^]]*\]([^)]*)' "$guide" | sed 's/.*(\(.*\))/\1/' | sort -u)
for p in $pictures; do cp "$root/docs/$p" "$staging/navod/"; done
{
  printf '<!DOCTYPE html>\n<html lang="cs">\n<head>\n<meta charset="utf-8">\n'
  printf '<title>Tresorio pro Korvi %s: návod pro technika</title>\n' "$version"
  printf '<style>body{font-family:Segoe UI,Tahoma,sans-serif;max-width:48em;margin:2em auto;padding:0 1em}'
  printf 'img{max-width:100%%;border:1px solid #ccc}pre{background:#f4f4f4;padding:.5em;overflow-x:auto}</style>\n'
  printf '</head>\n<body>\n'
  cmark "$guide"
  printf '<hr>\n<p>Tresorio pro Korvi %s</p>\n</body>\n</html>\n' "$version"
} >"$staging/navod/navod.html"
{
  echo '!macro PutGuide'
  for f in navod.html $pictures; do printf '  File "${SOURCE}\\navod\\%s"\n' "$f"; done
  echo '!macroend'
  echo '!macro DeleteGuide'
  for f in navod.html $pictures; do printf '  Delete "$INSTDIR\\navod\\%s"\n' "$f"; done
  echo '!macroend'
} >"$staging/guide.nsh"

zip=$out/tresorio-$version-windows.zip
rm -f "$zip"
(cd "$staging" && 7zz a -tzip -bso0 -bsp0 "$zip" tresorio.exe tresorio-cli.exe LICENSE.txt navod)
setup=$out/tresorio-$version-setup.exe
# The size the uninstall entry shows: the installed files, in KiB.
size_kb=$(( ($(find "$staging" -type f ! -name guide.nsh -exec cat {} + | wc -c) + 1023) / 1024 + 100 ))
nsis=(-V2 -DVERSION="$version" -DSOURCE="$staging" -DOUTFILE="$setup" -DSIZE_KB="$size_kb")
if ((${#sign[@]})); then nsis+=(-DSIGN_SCRIPT="$root/scripts/windows/sign.sh"); fi
makensis "${nsis[@]}" "$root/scripts/windows/tresorio.nsi" >/dev/null
if ((${#sign[@]})); then "${sign[@]}" "$setup"; fi
echo "$zip"
echo "$setup"
