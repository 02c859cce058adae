#!/usr/bin/env bash
# The Windows installer under Wine: a silent install into its own folder,
# tresorio-cli.exe /? from there, the shop's files put beside the programs
# (a backup in Backup\, the settings ini, a log), a silent uninstall that
# takes the programs and leaves the shop's files, and an installation over
# the kept folder that leaves Backup\ as it was.
#   installer_wine_test.sh WINE PACKAGE_SCRIPT BUILD_DIR
set -euo pipefail
wine=$1 package=$2 build=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-installer-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
# The prefix of the test run (scripts/test-windows.sh makes one); never the user's own.
[ -n "${WINEPREFIX:-}" ] || fail "WINEPREFIX is not set: run the Windows tests through scripts/test-windows.sh"

TRESORIO_WINDOWS_BUILD_DIR=$build bash "$package" "$work/dist" >/dev/null
setup=$(ls "$work"/dist/*-setup.exe)
[ -f "$work"/dist/*-windows.zip ] || fail "no zip"
7zz l "$work"/dist/*-windows.zip | grep -q 'tresorio-cli.exe' || fail "the zip holds no tresorio-cli.exe"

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
for f in tresorio.exe tresorio-cli.exe uninstall.exe; do [ -f "$dir/$f" ] || fail "$f not installed"; done
help=$("$wine" "$dir_w\\tresorio-cli.exe" /? </dev/null 2>&1) || fail "tresorio-cli.exe /? failed"
grep -q '/backup' <<<"$help" || fail "tresorio-cli.exe /? says no /backup: $help"
"$wine" reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Tresorio' /v InstallLocation \
  </dev/null 2>/dev/null | grep -qi "$name" || fail "no uninstall entry"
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
for f in tresorio.exe tresorio-cli.exe; do [ ! -e "$dir/$f" ] || fail "$f is still there after uninstalling"; done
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
