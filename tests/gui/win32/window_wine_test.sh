#!/usr/bin/env bash
# tresorio.exe's window under Wine on a virtual X screen, driven from another
# process through window messages (window_driver.exe): a backup started with
# "Spusť" whose lines are read back from the pane and whose file is checked,
# a backup stopped with "Zrušit", and a picture of the window per style.
#
# The window runs on the smallest installation discovery accepts, made here
# in a Wine prefix of the test's own (the uninstall entry in the real
# registry, korvi.ini, a data folder); the other Windows tests share theirs.
#   window_wine_test.sh WINE TRESORIO.EXE WINDOW_DRIVER.EXE PICTURE_DIR
set -euo pipefail
wine=$1 exe=$2 driver=$3 pictures=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-window-XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"
xvfb_pid=
cleanup() {
  WINEPREFIX=$work/prefix wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

# A virtual screen on a free display number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$work/display")

wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

# The installation: the program folder with korvi.ini and its data folder,
# named by the product's uninstall entry.
inst=$work/inst
mkdir -p "$inst/Data/Doklady" "$work/user"
printf '[Korvi]\r\nUserDataDirectory=Data\r\n' >"$inst/korvi.ini"
printf 'program\n' >"$inst/korvi.exe"
printf 'doklad 1\n' >"$inst/Data/Doklady/1.txt"
"$wine" reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{5A3C19E2-77D4-4B0A-9E61-0C2F8B4D6A13}_is1' \
  /v InstallLocation /d "$(winepath -w "$inst")" /f >/dev/null 2>&1
export TRESORIO_USER_DATA_DIR=$(winepath -w "$work/user")
backups=$work/user/Backup

start_window() {  # style
  printf '[General]\r\nTheme=%s\r\n' "$1" >"$work/user/Tresorio.ini"
  export TRESORIO_INI_FILE=$(winepath -w "$work/user/Tresorio.ini")
  "$wine" "$exe" </dev/null >"$work/window.out" 2>&1 &
  window_pid=$!
}
drive() { "$wine" "$driver" "$@" </dev/null; }
stop_window() {
  drive wait-window 30 close wait-gone 30 || fail "the window did not close"
  wait "$window_pid" || true
}

echo "== a backup through the window"
start_window "Golden Graphite"
drive wait-window 60 click "Spusť" answer OK 60 wait-log "Dokončeno." 120 wait-enabled "Spusť" 60 no-box log progress >"$work/backup.out" ||
  { cat "$work/backup.out"; fail "the backup did not finish"; }
cat "$work/backup.out"
# The installation has no services of the product, so the only errors the
# backup may show are that they could not be stopped or started (113, 112).
if grep '^box:' "$work/backup.out" |
   sed -E 's/\[11[23]\]:Nelze (zastavit|spustit) službu [A-Za-z]+ [^[]*\[10(60|65)\]//g' | grep -q '\[[0-9]'; then
  fail "the backup showed errors beside the missing services"
fi
shopt -s nullglob
made=("$backups"/*.7z)
[ ${#made[@]} -eq 1 ] || fail "expected one backup in $backups, found ${#made[@]}"
7zz l "${made[0]}" | grep -q KorviData.7z || fail "the backup holds no KorviData.7z"
7zz l "${made[0]}" | grep -q KorviBin.7z || fail "the backup holds no KorviBin.7z"
stop_window

echo "== a backup stopped with Zrušit"
rm -f "$backups"/*.7z
# Enough data that packing takes a while after the click.
head -c $((48 * 1024 * 1024)) /dev/urandom >"$inst/Data/Doklady/velky.bin"
start_window "Golden Graphite"
drive wait-window 60 click "Spusť" answer OK 60 wait-enabled "Zrušit" 60 click "Zrušit" \
  wait-log "Přerušeno uživatelem." 120 wait-enabled "Spusť" 60 no-box log >"$work/cancel.out" ||
  { cat "$work/cancel.out"; fail "the backup was not stopped"; }
cat "$work/cancel.out"
made=("$backups"/*.7z)
[ ${#made[@]} -eq 0 ] || fail "a stopped backup left ${made[*]}"
stop_window
rm -f "$inst/Data/Doklady/velky.bin"

echo "== a picture per style"
mkdir -p "$pictures"
for style in "Golden Graphite" "Windows"; do
  start_window "$style"
  name=$(tr ' ' '-' <<<"$style" | tr 'A-Z' 'a-z')
  out=$(drive wait-window 60 pixel 3 3 shot "$(winepath -w "$pictures")\\window-$name.png") ||
    { echo "$out"; fail "no picture in $style"; }
  colour=$(sed -n '/^> pixel/{n;p}' <<<"$out" | tr -d '\r')
  # The window's background: graphite in Golden Graphite, the system's face colour otherwise.
  case $style in
    "Golden Graphite") [ "$colour" = 2e3136 ] || fail "Golden Graphite's background is $colour" ;;
    *) [ "$colour" != 2e3136 ] || fail "$style is drawn in Golden Graphite's colours" ;;
  esac
  [ -s "$pictures/window-$name.png" ] || fail "no picture of $style"
  stop_window
done
echo "the window backs up, stops when asked and draws both styles"
