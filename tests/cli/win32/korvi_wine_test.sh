#!/usr/bin/env bash
# tresorio-cli.exe end to end under Wine on a Korvi installation made by
# scripts/demo/korvi-demo-windows.sh in a Wine prefix of the test's own: real
# services in Wine's service manager, gbak against Debian's Firebird server,
# the registry exported by Wine's regedit. One case after another on the one
# installation, each a function below, run in the order of the table.
#   korvi_wine_test.sh WINE BUILD_DIR [CASE...]
set -euo pipefail
wine=$1 build=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
demo_script=$root/scripts/demo/korvi-demo-windows.sh
export WINE=$wine TRESORIO_WINDOWS_BUILD_DIR=$build
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"
work=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-korvi-wine-XXXXXX")
export WINEPREFIX=$work/prefix
demo=$work/demo
failures=0

cleanup() {
  timeout 60 bash "$demo_script" stop "$demo" >/dev/null 2>&1 || true
  wineserver -k >/dev/null 2>&1 || true
  # A server still running with the installation's folder as its root.
  bash "$demo_script" end-servers "$demo" >/dev/null 2>&1 || true
  # TRESORIO_KEEP_WORK=1 keeps the prefix and the installation for a look.
  [[ ${TRESORIO_KEEP_WORK:-} == 1 ]] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" || fail "$what"; }

# --- the platform's side ---------------------------------------------------------

korvi() { bash "$demo_script" "$1" "$demo" "${@:2}"; }
winfile() { winepath -w "$1" 2>/dev/null; }
# tresorio-cli.exe with its output in $work/NAME.out, NAME.err; the exit code in $rc.
cli() {
  local name=$1
  shift
  rc=0
  "$wine" "$build/bin/tresorio-cli.exe" "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err" || rc=$?
  tr -d '\r' <"$work/$name.out" >"$work/$name.txt"
}
state() { korvi status | awk -v s="$1" '$1 == s { print $2 }'; }
out_has() { grep -qxF -- "$2" "$work/$1.txt"; }
last_line() { [[ $(tail -n 1 "$work/$1.txt") == "$2" ]]; }
# The lines given appear in this order in NAME's output.
lines_in_order() {
  local name=$1 line n=0
  shift
  for line in "$@"; do
    n=$(WANT=$line awk -v from="$n" 'NR > from && $0 == ENVIRON["WANT"] { print NR; exit }' "$work/$name.txt")
    [[ -n $n ]] || { echo "  missing in order: $line"; return 1; }
  done
}
show() { echo "--- $1 (exit code $rc)"; cat "$work/$1.txt"; sed -n '1,20p' "$work/$1.err"; }
running_again() {
  local s bad=0
  for s in FirebirdServerKorviInstance KorviServerSvc KorviPrnServerSvc KorviNetService; do
    [[ $(state "$s") == RUNNING ]] || { echo "  $s is $(state "$s")"; bad=1; }
  done
  return $bad
}
# Checksums of every file of the program and data folders but the logs and
# the databases, which the Firebird server writes whenever it starts.
snapshot() { (cd "$demo/Korvi" && find . -type f ! -name '*.log' ! -name '*.fdb' -print0 | sort -z | xargs -0 sha256sum); }

# --- the cases -----------------------------------------------------------------------

# The pane's lines of a backup on Linux, but for the lines that name paths.
backup_lines=(
  "Spuštěno: Zálohovat do souboru"
  "Zastavuji službu: KorviNetService"
  "Zastavuji službu: Klient Korvi Order"
  "Odhlašuji klienty Korvi Order"
  "Zastavuji službu: Korvi - databázový server"
  "Zastavuji službu: Korvi - tiskový server"
  "Zastavuji službu: Firebird Server Korvi Instance"
  "Provedení Firebird GBAK"
  "Nezálohovat: *.7z;.\\backup\\*.*;*.FDBBAK"
  "------------"
  "1/3 Záloha programů...OK"
  "2/3 Záloha dat...OK"
  "3/3 Kompletace zálohy...OK"
  "Záloha dokončena..."
  "Startuji službu: Firebird Server Korvi Instance"
  "Startuji službu: Korvi - databázový server"
  "Startuji službu: Korvi - tiskový server"
  "Startuji službu: KorviNetService"
  "Dokončeno."
)

case_backup() {
  local db_before
  db_before=$(stat -c %Y%N "$demo/Korvi/KorviData/Data/Server/olvemark.fdb")
  cli backup /backup "/filename:$(winfile "$demo/Zalohy/zaloha.7z")"
  [[ $rc == 0 ]] || { show backup; fail "the backup ended with $rc"; return; }
  check "the backup's pane lines" lines_in_order backup "${backup_lines[@]}"
  check "the backup's last line" last_line backup "Dokončeno."
  check "services running after the backup" running_again
  # gbak's round trip wrote the database anew.
  [[ $(stat -c %Y%N "$demo/Korvi/KorviData/Data/Server/olvemark.fdb") != "$db_before" ]] ||
    fail "gbak did not rewrite the database"
  local x=$work/backup-x
  check "7zz tests the backup" 7zz t "$demo/Zalohy/zaloha.7z" >/dev/null
  [[ $(7zz l -ba -slt "$demo/Zalohy/zaloha.7z" | sed -n 's/^Path = //p' | sort | tr '\n' ' ') == "KorviBin.7z KorviData.7z " ]] ||
    fail "the backup does not hold exactly KorviBin.7z and KorviData.7z"
  mkdir -p "$x" && 7zz x -bd -o"$x" "$demo/Zalohy/zaloha.7z" >/dev/null
  local bin reg
  bin=$(7zz l -ba -slt "$x/KorviBin.7z" | sed -n 's/^Path = //p')
  for reg in instregbackup.reg korviregbackup.reg korvireginibackup.reg korvi.ini KServerSvc.exe; do
    grep -qxF "$reg" <<<"$bin" || fail "KorviBin.7z holds no $reg"
  done
  grep -q 'Data/Server/olvemark.fdb' < <(7zz l -ba -slt "$x/KorviData.7z" | sed -n 's/^Path = //p' | tr '\\' /) ||
    fail "KorviData.7z holds no database"
  # regedit's files: UTF-16LE with a byte-order mark, the product's key by its
  # 32-bit view's name.
  [[ $(head -c 2 "$demo/Korvi/korviregbackup.reg" | od -An -tx1 | tr -d ' ') == fffe ]] ||
    fail "korviregbackup.reg has no UTF-16LE byte-order mark"
  iconv -f UTF-16 -t UTF-8 "$demo/Korvi/korviregbackup.reg" | tr -d '\r' |
    grep -qxE '\[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Olvemark\\Korvi\\?\]' || fail "korviregbackup.reg names no product key"
  rm -rf "$x"
}

case_verify() {
  cli verify /verify "/filename:$(winfile "$demo/Zalohy/zaloha.7z")"
  [[ $rc == 0 ]] && out_has verify "Záloha je v pořádku." || { show verify; fail "a sound backup did not verify"; }
  # A byte in the middle of the stored parts flipped.
  cp "$demo/Zalohy/zaloha.7z" "$demo/Zalohy/poskozena.7z"
  local size
  size=$(stat -c %s "$demo/Zalohy/poskozena.7z")
  printf '\x5a' | dd of="$demo/Zalohy/poskozena.7z" bs=1 seek=$((size / 2)) conv=notrunc status=none
  cli verify-damaged /verify "/filename:$(winfile "$demo/Zalohy/poskozena.7z")"
  [[ $rc == 1 ]] && out_has verify-damaged "Záloha je poškozená." || { show verify-damaged; fail "a damaged backup verified"; }
}

case_damaged_restore() {
  local before
  before=$(snapshot)
  cli restore-damaged /restore "/filename:$(winfile "$demo/Zalohy/poskozena.7z")"
  [[ $rc == 1 ]] || { show restore-damaged; fail "the restore of a damaged backup ended with $rc"; }
  check "the damaged restore's lines" lines_in_order restore-damaged "1/3 Příprava zálohy...chyba" "Chyba při provádění."
  local after
  after=$(snapshot)
  [[ $after == "$before" ]] || { diff <(echo "$before") <(echo "$after"); fail "the damaged restore changed the installation"; }
  check "services running after the damaged restore" running_again
}

case_restore() {
  local print=$demo/Korvi/KorviData/Data/Print/print.xml report=$demo/Korvi/Reports/Uctenka.fr3
  local print_before report_before
  print_before=$(sha256sum <"$print") report_before=$(sha256sum <"$report")
  printf 'jiná tiskárna\r\n' >"$print"
  printf 'změněná sestava\r\n' >"$report"
  cli restore /restore "/filename:$(winfile "$demo/Zalohy/zaloha.7z")"
  [[ $rc == 0 ]] || { show restore; fail "the restore ended with $rc"; return; }
  check "the restore's lines" lines_in_order restore "1/3 Příprava zálohy...OK" "2/3 Obnova dat...OK" \
    "3/3 Obnova programů...OK" "Oprava aktuálního adresáře s daty v korvi.ini" "Dokončeno."
  [[ $(sha256sum <"$print") == "$print_before" ]] || fail "the data file did not come back"
  [[ $(sha256sum <"$report") == "$report_before" ]] || fail "the program file did not come back"
  # korvi.ini names this computer's data folder.
  local data
  data=$(winfile "$demo/Korvi/KorviData")
  tr -d '\r' <"$demo/Korvi/korvi.ini" | grep -qiF "UserDataDirectory=$data" ||
    { cat "$demo/Korvi/korvi.ini"; fail "korvi.ini does not name the data folder $data"; }
  check "services running after the restore" running_again
}

# The installed version below 5.0.0.0 with its Firebird from Firebird\bin: the
# restore brings back 5.2.1.7, so the restart moves the instance service to
# Firebird\30 before it starts it.
case_firebird_switch() {
  local name
  korvi stop
  "$wine" "$demo/Korvi/Firebird/30/instsvc.exe" remove -z -n KorviInstance </dev/null >/dev/null 2>&1 ||
    { fail "instsvc could not remove the instance"; return; }
  "$wine" "$demo/Korvi/Firebird/bin/instsvc.exe" install -auto -superserver -guardian -z -n KorviInstance \
    </dev/null >/dev/null 2>&1 || { fail "instsvc could not install the instance from bin"; return; }
  for name in KServerSvc.exe KServer.exe Korvi.exe Duvezododere.exe KorviOrmSvc.exe KorviOrm.exe \
              KPrnServerSvc.exe KPrnServer.exe KorviNetSvc.exe; do
    bash "$root/scripts/demo/make-pe.sh" "$demo/Korvi/$name" --version 4.9.0.0
  done
  korvi start >/dev/null
  cli switch /restore "/filename:$(winfile "$demo/Zalohy/zaloha.7z")"
  [[ $rc == 0 ]] || { show switch; fail "the restore across the version line ended with $rc"; return; }
  check "the switch's lines" lines_in_order switch "Instalovaná verze Korvi je : 4.9.0.0" \
    "Zastavení služby FirebirdServerKorviInstance 2.5" "Odinstalace služby FirebirdServerKorviInstance 2.5" \
    "Instalace služby FirebirdServerKorviInstance 3.0" "Spuštění služby FirebirdServerKorviInstance 3.0" \
    "Startuji službu: Korvi - databázový server" "Dokončeno."
  "$wine" reg query 'HKLM\SYSTEM\CurrentControlSet\Services\FirebirdServerKorviInstance' /v ImagePath </dev/null 2>/dev/null |
    grep -qiF 'Firebird\30\firebird.exe' || fail "the instance service does not run from Firebird\\30"
  check "services running after the switch" running_again
}

# The print server hangs in STOP_PENDING: the backup stops no further, starts
# the others again and says so in its exit code. Last: Wine keeps the hung
# service pending for good.
case_service_will_not_stop() {
  local exe
  exe=$(winfile "$demo/services/test_service.exe")
  korvi stop
  # Made anew: Wine's sc has no "config".
  "$wine" sc delete KorviPrnServerSvc </dev/null >/dev/null 2>&1 &&
    "$wine" sc create KorviPrnServerSvc binPath= "$exe hang" start= demand </dev/null >/dev/null 2>&1 ||
    { fail "the print server could not be registered anew"; return; }
  korvi start >/dev/null
  cli hung /backup "/filename:$(winfile "$demo/Zalohy/visi.7z")"
  [[ $rc == 1 ]] || { show hung; fail "a backup with a hung service ended with $rc"; }
  # Firebird, after the print server in the order, was never stopped.
  check "the hung backup's lines" lines_in_order hung "Zastavuji službu: Korvi - tiskový server" \
    "Nelze zastavit služby Korvi." "Startuji službu: Korvi - databázový server" "Chyba při provádění."
  out_has hung "Zastavuji službu: Firebird Server Korvi Instance" && fail "Firebird was stopped after the hung service"
  grep -q 'KorviPrnServerSvc' "$work/hung.err" || { show hung; fail "the error names no print server"; }
  out_has hung "Provedení Firebird GBAK" && fail "gbak ran although a service did not stop"
  [[ ! -e $demo/Zalohy/visi.7z ]] || fail "a backup file was made although a service did not stop"
  [[ $(state FirebirdServerKorviInstance) == RUNNING && $(state KorviServerSvc) == RUNNING ]] ||
    fail "the other services were not started again"
  # The hung service's process ends with the prefix.
}

all_cases=(backup verify damaged_restore restore firebird_switch service_will_not_stop)
(($#)) || set -- "${all_cases[@]}"

wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
port=$((23000 + $$ % 1000))
echo "== making the installation (Firebird on port $port)"
korvi make --port "$port" >"$work/make.log" 2>&1 || { cat "$work/make.log"; echo "FAILED: the installation"; exit 1; }
korvi start >/dev/null || { echo "FAILED: the services did not start"; exit 1; }
eval "$(korvi env)"
printf '[General]\r\nGBAKBefore=1\r\n' >"$demo/tresorio/tresorio.ini"
for c in "$@"; do
  echo "== $c"
  start=$SECONDS
  "case_$c"
  echo "   ($((SECONDS - start)) s)"
done
((failures == 0)) || { echo "$failures checks failed"; exit 1; }
echo "every case passed"
