#!/usr/bin/env bash
# tresorio.exe's window under Wine on a virtual X screen, driven from another
# process through window messages (window_driver.exe): a backup started with
# "Spusť" on the Korvi demo installation, whose services stop and start again,
# read back from the pane and its file checked; the command-line mode's
# backup, a backup stopped with "Zrušit", a declined restore naming its file,
# F1's guide, a picture of the window per style,
# "Zrušit" while the clients log out, the services stop and gbak runs, and
# closing during gbak, on the demo installation; the tip of "?", a change of
# dpi, the event log's entries of both programs,
# and closing while a backup runs (the question, No) and the end of the
# session (no question, the backup stopped).
#
# Both installations live in a Wine prefix of the test's own
# (window_wine_lib.sh); the other Windows tests share theirs. The demo
# installation serves the first backup only: each backup there stops and
# starts its services (10-13 s) and the cancel would also wait for them,
# while what the later steps check (the window's own behaviour, its pictures,
# the event log) does not depend on the services. So they run on the smallest
# installation discovery accepts, whose backups end with the service
# manager's errors for the services it does not have.
#   window_wine_test.sh WINE TRESORIO.EXE WINDOW_DRIVER.EXE PICTURE_DIR
set -euo pipefail
pictures=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/window_wine_lib.sh"
# shellcheck source=../../cli/korvi_backup_lines.sh
source "$here/../../cli/korvi_backup_lines.sh"
# Each step's title, and the time the one before took.
step() {
  [ -z "${step_start:-}" ] || echo "   ($((SECONDS - step_start)) s)"
  step_start=$SECONDS
  [ $# -eq 0 ] || echo "== $*"
}
step "a prefix of the test's own and a virtual screen"
window_setup "$1" "$2" "$3"
shopt -s nullglob

step "the demo installation made and its services started"
demo_installation
step "a backup through the window on the demo installation: its services stop, gbak runs, they start again"
window_settings='GBAKBefore=1\r\n'
start_window "Golden Graphite"
drive wait-window 60 click "Spusť" answer OK 60 wait-log "Dokončeno." 180 wait-enabled "Spusť" 60 no-box log >"$work/backup.out" ||
  { cat "$work/backup.out"; fail "the backup did not finish"; }
cat "$work/backup.out"
! grep '^box:' "$work/backup.out" || fail "the backup showed a box"
file_lines_in_order "$work/backup.out" "Spuštěno: Zálohovat do adresáře" "${korvi_backup_lines[@]}" ||
  fail "the pane's lines of the backup"
korvi status >"$work/services.txt"
for s in "${korvi_restarted_services[@]}"; do
  grep -qx "$s RUNNING" "$work/services.txt" || { cat "$work/services.txt"; fail "$s does not run again"; }
done
made=("$backups"/*.7z)
[ ${#made[@]} -eq 1 ] || fail "expected one backup in $backups, found ${#made[@]}"
7zz t "${made[0]}" >/dev/null || fail "7zz finds the backup damaged"
[ "$(7zz l -ba -slt "${made[0]}" | sed -n 's/^Path = //p' | sort | tr '\n' ' ')" = "KorviBin.7z KorviData.7z " ] ||
  fail "the backup does not hold exactly KorviBin.7z and KorviData.7z"
stop_window
rm -f "$backups"/*.7z

step "Zrušit while the clients log out, while the services stop and while gbak runs, and closing during gbak"
# Each ends the backup as a cancel without a box (the close: the window goes),
# with no backup and the services running again. The logout first: the
# clients are logged in only until one is carried out.
for phase in "Odhlašuji klienty Korvi Order" "Zastavuji službu: Klient Korvi Order" "Provedení Firebird GBAK" close; do
  echo "-- $phase"
  # The numbered clients too: a backup never starts them again.
  korvi start >/dev/null || fail "the demo installation's services did not start"
  start_window "Golden Graphite"
  if [ "$phase" = close ]; then
    # "#6": the Yes button (IDYES) of the system's box.
    drive wait-window 60 click "Spusť" answer OK 60 wait-log "Provedení Firebird GBAK" 180 close answer "#6" 30 \
      wait-gone 180 >"$work/zrusit.out" || { cat "$work/zrusit.out"; fail "closing during gbak"; }
    wait "$window_pid" || true
    ! grep '^box:' "$work/zrusit.out" || fail "closing during gbak showed a box"
  else
    drive wait-window 60 click "Spusť" answer OK 60 wait-log "$phase" 180 wait-enabled "Zrušit" 5 click "Zrušit" \
      wait-log "Přerušeno uživatelem." 180 wait-enabled "Spusť" 60 no-box log >"$work/zrusit.out" ||
      { cat "$work/zrusit.out"; fail "Zrušit at \"$phase\""; }
    ! grep -q "vrátil chybný výsledek" "$work/zrusit.out" || fail "a cut gbak reads as its failure"
    stop_window
  fi
  made=("$backups"/*.7z)
  [ ${#made[@]} -eq 0 ] || fail "a cancelled backup left ${made[*]}"
  korvi status >"$work/services.txt"
  for s in "${korvi_restarted_services[@]}"; do
    grep -qx "$s RUNNING" "$work/services.txt" || { cat "$work/services.txt"; fail "$s does not run again"; }
  done
done
window_settings=

step "the demo installation removed (its services stopped and deleted); the smallest installation from here on"
demo_remove
small_installation

step "the command-line mode: a backup into the named file, then the window closes"
target=$work/prikazova-radka.7z
start_window "Golden Graphite" /backup "/filename:$(winepath -w "$target")"
drive wait-window 60 wait-gone 180 >"$work/cmdline.out" || { cat "$work/cmdline.out"; fail "the window stayed"; }
wait "$window_pid" || true
[ -f "$target" ] || { cat "$work/cmdline.out"; fail "the command line made no $target"; }
7zz l "$target" | grep -q KorviData.7z || fail "the command line's backup holds no KorviData.7z"

step "a backup stopped with Zrušit"
rm -f "$backups"/*.7z
# Enough data that packing takes a while after the click.
head -c $((48 * 1024 * 1024)) /dev/urandom >"$inst/Data/Doklady/velky.bin"
start_window "Golden Graphite"
drive wait-window 60 click "Spusť" answer OK 60 wait-enabled "Zrušit" 60 progress click "Zrušit" \
  wait-log "Přerušeno uživatelem." 120 wait-enabled "Spusť" 60 no-box log >"$work/cancel.out" ||
  { cat "$work/cancel.out"; fail "the backup was not stopped"; }
cat "$work/cancel.out"
made=("$backups"/*.7z)
[ ${#made[@]} -eq 0 ] || fail "a stopped backup left ${made[*]}"
stop_window
rm -f "$inst/Data/Doklady/velky.bin"

step "a restore from the list names its file before it asks, and keeps the line when declined; F1 names the missing guide"
cp "$target" "$backups/obnova.7z"
start_window "Golden Graphite"
drive wait-window 60 click "Obnovit ze seznamu" click "Spusť" answer "#7" 60 wait-enabled "Spusť" 60 \
  key-f1 wait-log "Návod nebyl nalezen: " 30 no-box log >"$work/restore.out" ||
  { cat "$work/restore.out"; fail "the declined restore or F1"; }
tr -d '\r' <"$work/restore.out" >"$work/restore.txt"
grep -Eq '^Záloha k obnovení: .*\\obnova\.7z \([0-9]{2}\.[0-9]{2}\.[0-9]{4} [0-9]{2}:[0-9]{2}\)$' "$work/restore.txt" ||
  { cat "$work/restore.txt"; fail "the restore did not name its file"; }
! grep -q "^Spuštěno: Obnovit ze seznamu" "$work/restore.txt" || fail "the declined restore started"
grep -Eq '^Návod nebyl nalezen: .*\\navod\\navod\.html$' "$work/restore.txt" || fail "F1 did not name the guide"
stop_window
rm -f "$backups"/*.7z

step "a picture per style"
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
step "switching the style applies all of it at once: the same colours as a window started in it"
# Pixels of the window's background, of the first action's radio button (its
# right end, beside its text) and of "Spusť" and "Nastavení >>" (the face just
# inside the frame), as a window started in a style draws them.
colours_of() {
  sed -n '/^> pixel/{n;p}' | tr -d '\r' | tr '\n' ' '
}
pixels=(pixel 3 3 pixel-in "Zálohovat do adresáře" -3 0.5 pixel-in "Spusť" 5 0.5 pixel-in "Nastavení >>" 5 0.5)
declare -A fresh
for style in "Golden Graphite" "Windows"; do
  start_window "$style"
  out=$(drive wait-window 60 "${pixels[@]}") || { echo "$out"; fail "no pixels in $style"; }
  fresh[$style]=$(colours_of <<<"$out")
  stop_window
done
echo "started in Golden Graphite: ${fresh[Golden Graphite]}; in Windows: ${fresh[Windows]}"
[ "${fresh[Golden Graphite]}" != "${fresh[Windows]}" ] || fail "both styles draw the same colours"
# The style menu's items: 1 Golden Graphite, 2 Windows (the button's id is 205).
for switch in "Windows:Golden Graphite:1" "Golden Graphite:Windows:2"; do
  IFS=: read -r from to item <<<"$switch"
  start_window "$from"
  out=$(drive wait-window 60 click-id 205 menu-pick "$item" 30 answer OK 30 no-box "${pixels[@]}") ||
    { echo "$out"; fail "switching from $from to $to"; }
  grep -q "Pro dokončení změny restartujte aplikaci" <<<"$out" || { echo "$out"; fail "no word about the restart"; }
  switched=$(colours_of <<<"$out")
  echo "switched from $from to $to: $switched"
  [ "$switched" = "${fresh[$to]}" ] || fail "switched to $to, the window shows $switched, not ${fresh[$to]}"
  stop_window
done

step "the tip of \"?\", and a screen of another dpi: the fonts are made again and the layout follows"
start_window "Golden Graphite"
out=$(drive wait-window 60 tip "?" size "" size "Nastavení >>" dpi 120 size "" size "Nastavení >>" | tr -d '\r') ||
  { echo "$out"; fail "the tip or the change of dpi"; }
echo "$out"
# The tip names the project's version.
version=$(sed -n 's/^project(tresorio VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../../CMakeLists.txt")
grep -qx "tip: Obnovit data o instalované verzi (Tresorio $version)" <<<"$out" || fail "\"?\" has not its tip"
read -r -a size <<<"$(sed -n 's/^size //p' <<<"$out" | tr '\n' ' ')"  # window, button; then both again
[ "${size[4]} ${size[5]}" = "$(sed -n 's/^suggested //p' <<<"$out")" ] ||
  fail "the window did not take the suggested rectangle"
# The button is as wide as its text in the window's font and a margin: only a
# font made for 120 dpi makes it a quarter wider, the margin alone a twentieth.
((size[6] * 100 >= size[2] * 118 && size[7] > size[3])) || fail "the button kept its size at 120 dpi: ${size[*]}"
stop_window

step "the event log: how each program's action ended"
# Wine keeps no event log: the entries are read from what it prints of each
# ReportEventW call (event_entries); that the installer registers the source
# with the message file is checked by installer_wine, the message table itself
# by cli_resources_test.
cli=$(dirname "$exe")/tresorio-cli.exe
damaged=$work/poskozena.7z
cp "$target" "$damaged"
printf 'poškozeno' | dd of="$damaged" bs=1 seek=200 conv=notrunc 2>/dev/null
export WINEDEBUG=-all,+eventlog,fixme+advapi
start_window "Golden Graphite" /verify "/filename:$(winepath -w "$damaged")"
drive wait-window 60 wait-gone 120 >/dev/null || fail "the window's check stayed"
wait "$window_pid" || true
"$wine" "$cli" /verify "/filename:$(winepath -w "$target")" </dev/null >"$work/cli.out" 2>&1 || true
export WINEDEBUG=-all
entries=$(event_entries "$work/window.out")
echo "tresorio.exe: $entries"
[ "$(wc -l <<<"$entries")" = 1 ] || fail "tresorio.exe wrote not one entry"
[[ $entries == "0001 c0000003 Ověřit zálohu „$(winepath -w "$damaged")“: Chyba při provádění. "?* ]] ||
  fail "tresorio.exe wrote no error with its reason for the damaged backup"
entries=$(event_entries "$work/cli.out")
echo "tresorio-cli.exe: $entries"
[ "$entries" = "0004 40000001 Ověřit zálohu „$(winepath -w "$target")“: Dokončeno." ] ||
  fail "tresorio-cli.exe wrote not the one information for the sound backup"

step "closing while a backup runs: No lets it finish; the end of the session then stops the next one unasked"
# Enough data that the backup still runs when the question comes.
head -c $((8 * 1024 * 1024)) /dev/urandom >"$inst/Data/Doklady/velky.bin"
rm -f "$backups"/*.7z
export WINEDEBUG=-all,+eventlog,fixme+advapi
start_window "Golden Graphite"
# "#7": the No button (IDNO) of the system's box, whatever its language.
drive wait-window 60 click "Spusť" answer OK 60 wait-enabled "Zrušit" 60 close answer "#7" 30 \
  wait-log "Dokončeno." 180 wait-enabled "Spusť" 60 no-box \
  click "Spusť" answer OK 60 wait-enabled "Zrušit" 60 end-session wait-gone 120 >"$work/close.out" ||
  { cat "$work/close.out"; fail "closing during a backup"; }
wait "$window_pid" || true
export WINEDEBUG=-all
rm -f "$inst/Data/Doklady/velky.bin"
grep -q "Probíhá záloha / obnova. Přerušit?" "$work/close.out" || { cat "$work/close.out"; fail "closing asked nothing"; }
# The first backup ended done (with the missing services' errors: a warning),
# the second was stopped by the end of the session.
entries=$(event_entries "$work/window.out")
echo "$entries"
[ "$(wc -l <<<"$entries")" = 2 ] || fail "not two entries"
[[ $(sed -n 1p <<<"$entries") == "0002 80000002 Zálohovat do adresáře „"*"“: Dokončeno. "?* ]] ||
  fail "the finished backup's entry"
[[ $(sed -n 2p <<<"$entries") == "0002 80000002 Zálohovat do adresáře „"*"“: Přerušeno uživatelem." ]] ||
  fail "the stopped backup's entry"
made=("$backups"/*.7z)
[ ${#made[@]} -eq 1 ] || fail "expected the first backup alone in $backups, found ${#made[@]}"

step
echo "the window backs up, stops when asked, draws both styles, follows the dpi, asks before closing during a backup,"
echo "lets the session end, and the event log hears how actions end"
