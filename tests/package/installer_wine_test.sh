#!/usr/bin/env bash
# The Windows package and its installer under Wine. The package: the Release
# build in a folder of its own (another build type refused), named with the
# project's version, both programs, the uninstaller and the installer signed
# with a test certificate made here (osslsigncode verify against the test
# CA), the certificate's password on no command line. Under Wine: a silent
# install into its own folder, the uninstall entry with version and size,
# tresorio-cli.exe /? from there, the shop's files put beside the programs
# (a backup in Backup\, the settings ini, a log), a silent uninstall that
# takes the programs and leaves the shop's files, and an installation over
# the kept folder that leaves Backup\ as it was.
#   installer_wine_test.sh WINE PACKAGE_SCRIPT BUILD_DIR [MINGW_PREFIX]
set -euo pipefail
wine=$1 package=$2 build=$3
[ -n "${4:-}" ] && export TRESORIO_MINGW_PREFIX=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-installer-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
# The prefix of the test run (scripts/test-windows.sh makes one); never the user's own.
[ -n "${WINEPREFIX:-}" ] || fail "WINEPREFIX is not set: run the Windows tests through scripts/test-windows.sh"
version=$(sed -n 's/^project(tresorio VERSION \([0-9.]*\).*/\1/p' "$(dirname "$package")/../CMakeLists.txt")

echo "== the tests' own build is not packaged"
if out=$(TRESORIO_WINDOWS_RELEASE_DIR=$build bash "$package" "$work/refused" 2>&1); then
  fail "the package script packaged the build of type $(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
fi
grep -q "only a Release build" <<<"$out" || fail "the refusal does not say why: $out"

echo "== a test certificate: a CA and a code-signing certificate it issued"
cert=$work/cert
mkdir "$cert"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$cert/ca.key" -out "$cert/ca.pem" -days 2 \
  -subj "/CN=Tresorio Test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$cert/sign.key" -out "$cert/sign.csr" \
  -subj "/CN=Tresorio Test Publisher" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$cert/ext.cnf"
openssl x509 -req -in "$cert/sign.csr" -CA "$cert/ca.pem" -CAkey "$cert/ca.key" -CAcreateserial \
  -out "$cert/sign.pem" -days 2 -extfile "$cert/ext.cnf" 2>/dev/null
password="tajné heslo $$-$RANDOM"
password_for_p12=$password openssl pkcs12 -export -inkey "$cert/sign.key" -in "$cert/sign.pem" \
  -out "$cert/sign.p12" -passout env:password_for_p12

echo "== the package, signed (every command line the packaging starts is recorded)"
# Each program the package script or makensis starts is found through PATH,
# so a stand-in in front records its command line and hands on to the real one.
shims=$work/shims
mkdir "$shims"
: >"$work/command-lines"
for tool in osslsigncode makensis bash; do
  real=$(command -v "$tool")
  printf '#!%s\nprintf "%%s\\n" "$0 $*" >>%q\nexec %q "$@"\n' "$(command -v bash)" "$work/command-lines" "$real" \
    >"$shims/$tool"
  chmod +x "$shims/$tool"
done
PATH=$shims:$PATH TRESORIO_WINDOWS_RELEASE_DIR=$build/package-release \
  TRESORIO_SIGN_PKCS12=$cert/sign.p12 TRESORIO_SIGN_PASSWORD=$password \
  bash "$package" "$work/dist" >/dev/null || fail "the package script failed"
grep -q osslsigncode "$work/command-lines" || fail "nothing was signed"
! grep -qF "$password" "$work/command-lines" || fail "the certificate's password stood on a command line"
[ "$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/package-release/CMakeCache.txt")" = Release ] ||
  fail "the package's build is not Release"

setup=$work/dist/tresorio-$version-setup.exe
zip=$work/dist/tresorio-$version-windows.zip
[ -f "$setup" ] || fail "no installer named with the version $version"
[ -f "$zip" ] || fail "no zip named with the version $version"
7zz l "$zip" | grep -q 'tresorio-cli.exe' || fail "the zip holds no tresorio-cli.exe"
7zz x -bso0 -bsp0 -o"$work/zip" "$zip"
verify() { osslsigncode verify -CAfile "$cert/ca.pem" -in "$1" >/dev/null 2>&1 || fail "$2 has no valid signature"; }
verify "$setup" "the installer"
verify "$work/zip/tresorio.exe" "tresorio.exe"
verify "$work/zip/tresorio-cli.exe" "tresorio-cli.exe"
x86_64-w64-mingw32-objdump -h "$work/zip/tresorio-cli.exe" | grep -q '\.debug' && fail "tresorio-cli.exe is not stripped"

# A folder of its own in the prefix; NSIS reads /D= only unquoted and last,
# so the installer starts through cmd.
name=TresorioInstallTest$$
dir_w="C:\\$name"
dir=$(winepath -u "$dir_w")
setup_w=$(winepath -w "$setup")
install() { "$wine" cmd /c "$setup_w /S /D=$dir_w" </dev/null >/dev/null 2>&1 || fail "the installer failed"; }
uninstall() {
  # _?= keeps the uninstaller from copying itself away first, so the call
  # waits for it (and it stays behind, as NSIS documents).
  "$wine" cmd /c "$dir_w\\uninstall.exe /S _?=$dir_w" </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
}
cleanup_install() { rm -rf "$dir"; }
trap 'cleanup_install; rm -rf "$work"' EXIT

echo "== install"
install
for f in tresorio.exe tresorio-cli.exe uninstall.exe LICENSE.txt navod/navod.html; do [ -f "$dir/$f" ] || fail "$f not installed"; done
# The guide's web page with every picture it shows.
for p in $(grep -o '<img src="[^"]*"' "$dir/navod/navod.html" | sed 's/<img src="//; s/"$//'); do
  [ -f "$dir/navod/$p" ] || fail "the guide's picture $p is not installed"
done
grep -q '<img src=' "$dir/navod/navod.html" || fail "the guide shows no picture"
menu=$(winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Tresorio')
for link in "Tresorio pro Korvi.lnk" "Návod Tresorio.lnk"; do [ -f "$menu/$link" ] || fail "no Start-menu shortcut $link"; done
verify "$dir/uninstall.exe" "the uninstaller"
help=$("$wine" "$dir_w\\tresorio-cli.exe" /? </dev/null 2>&1) || fail "tresorio-cli.exe /? failed"
grep -q '/backup' <<<"$help" || fail "tresorio-cli.exe /? says no /backup: $help"
grep -q "^Nápověda k příkazovému řádku Tresorio $version" <<<"$help" || fail "the help names not the version $version: $help"
entry() {
  "$wine" reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Tresorio' /v "$1" </dev/null 2>/dev/null |
    tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z]* *//p"
}
entry InstallLocation | grep -qi "$name" || fail "no uninstall entry"
[ "$(entry DisplayVersion)" = "$version" ] || fail "the uninstall entry's version is '$(entry DisplayVersion)'"
[ "$(entry Publisher)" = Tresorio ] || fail "the uninstall entry names no publisher"
size=$(entry EstimatedSize)
# The programs' size in KiB, within what the uninstaller adds.
programs_kb=$(( $(cat "$dir/tresorio.exe" "$dir/tresorio-cli.exe" | wc -c) / 1024 ))
(( size >= programs_kb && size < programs_kb + 1024 )) || fail "EstimatedSize $size, the programs $programs_kb KiB"
[ ! -e "$(winepath -u 'C:\users\Public\Desktop')/Tresorio pro Korvi.lnk" ] || fail "a silent install made a desktop shortcut"
# The event source names the installed tresorio-cli.exe, whose message table gives the entries their text.
source_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Tresorio'
"$wine" reg query "$source_key" /v EventMessageFile </dev/null 2>/dev/null | tr -d '\r' |
  grep -qiF "$dir_w\tresorio-cli.exe" || fail "the event-log source does not name $dir_w\tresorio-cli.exe"
"$wine" reg query "$source_key" /v TypesSupported </dev/null 2>/dev/null | grep -qi '0x7' ||
  fail "the event-log source supports not all three kinds of entry"

echo "== the shop's files survive the uninstaller"
mkdir -p "$dir/Backup" "$dir/Log"
head -c 4096 /dev/urandom >"$dir/Backup/ZALOHA_20261216_101500.7z"
printf '[General]\r\nDefaultDir=D:\\Zalohy\\\r\n' >"$dir/tresorio.ini"
printf 'radek logu\r\n' >"$dir/Log/tresorio.log"
printf 'radek logu\r\n' >"$dir/tresorio.log"
kept() { (cd "$dir" && find Backup Log tresorio.ini tresorio.log -type f -exec sha256sum {} + | sort); }
before=$(kept)
uninstall
for f in tresorio.exe tresorio-cli.exe LICENSE.txt navod; do [ ! -e "$dir/$f" ] || fail "$f is still there after uninstalling"; done
[ ! -e "$menu" ] || fail "the Start-menu folder stays after uninstalling"
[ "$(kept)" = "$before" ] || fail "the uninstaller touched the shop's files"
"$wine" reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Tresorio' </dev/null >/dev/null 2>&1 &&
  fail "the uninstall entry stays"
"$wine" reg query "$source_key" </dev/null >/dev/null 2>&1 && fail "the event-log source stays"

echo "== installing again over the kept folder"
install
[ -f "$dir/tresorio.exe" ] || fail "tresorio.exe not installed again"
[ "$(kept)" = "$before" ] || fail "installing again touched the shop's files"
uninstall
echo "the installer installs, uninstalls and installs again, and the shop's files stay"
