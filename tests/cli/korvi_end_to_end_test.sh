#!/usr/bin/env bash
# tresorio-cli end to end on a Korvi installation made by the demo generator,
# one table of cases for both systems:
#   linux    scripts/demo/korvi-demo.sh: runit services, Debian's Firebird,
#            the file-backed registry
#   windows  scripts/demo/korvi-demo-windows.sh in a Wine prefix of the
#            test's own: real services in Wine's service manager, gbak handed
#            on to Debian's against its server, the registry exported by
#            Wine's regedit; tresorio-cli.exe under Wine
# One case after another on the one installation, each a function below, run
# in the order of the table; only the platform's side differs. The
# installation, its data folder and the backups lie under Czech names, as in
# a shop: every program file, ini file, database and backup is
# found by such a name.
#   korvi_end_to_end_test.sh linux BUILD_DIR [CASE...]
#   korvi_end_to_end_test.sh windows WINE BUILD_DIR [CASE...]
set -euo pipefail
platform=$1
shift
case $platform in
  linux) wine= build=$1; shift ;;
  windows) wine=$1 build=$2; shift 2 ;;
  *) echo "usage: korvi_end_to_end_test.sh linux|windows ..." >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=korvi_backup_lines.sh
. "$here/korvi_backup_lines.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-korvi-$platform-XXXXXX")
# (The Windows demo's services take no blank in their folder.)
demo=$work/Pokladní-systém
backups="$demo/Zálohy prodejny"
prog=$demo/Korvi
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" || fail "$what"; }

# --- the platform's side ---------------------------------------------------------
#   korvi COMMAND             the demo generator on this installation
#   file PATH                 a path as the program is given it
#   cli NAME ARGS...          tresorio-cli, its output in $work/NAME.txt, NAME.err, $rc
#   state SERVICE             RUNNING or another state
#   instsvc FOLDER ARGS...    the Firebird folder's (30, bin) service installer
#   firebird_folder           the Firebird folder the instance service runs from
#   hang_print_server         the print server from now on ignores a stop
#   kill_process ID           ends the process ID at once, as a kill or "End task" does

if [[ $platform == windows ]]; then
  export WINE=$wine TRESORIO_WINDOWS_BUILD_DIR=$build WINEPREFIX=$work/prefix
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"
  korvi() { bash "$root/scripts/demo/korvi-demo-windows.sh" "$1" "$demo" "${@:2}"; }
  file() { winepath -w "$1" 2>/dev/null; }
  run_cli() { "$wine" "$build/bin/tresorio-cli.exe" "$@"; }
  state() { korvi status | awk -v s="$1" '$1 == s { print $2 }'; }
  instsvc() { "$wine" "$prog/Firebird/$1/instsvc.exe" "${@:2}" </dev/null >/dev/null 2>&1; }
  # reg prints the folder's Czech letters in its console's code page: sed
  # reads bytes.
  firebird_folder() {
    "$wine" reg query 'HKLM\SYSTEM\CurrentControlSet\Services\FirebirdServerKorviInstance' /v ImagePath \
      </dev/null 2>/dev/null | tr -d '\r' | LC_ALL=C sed -n 's/.*\\Firebird\\\([^\\]*\)\\firebird\.exe.*/\1/p'
  }
  # Made anew, stopped first: Wine's sc has no "config".
  hang_print_server() {
    local exe
    exe=$(file "$demo/services/test_service.exe")
    "$wine" sc stop KorviPrnServerSvc </dev/null >/dev/null 2>&1 || true
    sleep 1
    "$wine" sc delete KorviPrnServerSvc </dev/null >/dev/null 2>&1 &&
      "$wine" sc create KorviPrnServerSvc binPath= "$exe hang" start= demand </dev/null >/dev/null 2>&1 &&
      korvi start >/dev/null
  }
  kill_process() { "$wine" taskkill /F /PID "$1" </dev/null >/dev/null 2>&1; }
  reg_key='[HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Olvemark\Korvi'
  setup() {
    source "$root/scripts/wine-prefix.sh"
    start_wine_prefix "$wine"
    korvi make --port "$port"
  }
  cleanup() {
    timeout 60 bash "$root/scripts/demo/korvi-demo-windows.sh" stop "$demo" >/dev/null 2>&1 || true
    wineserver -k >/dev/null 2>&1 || true
    # A server still running with the installation's folder as its root.
    bash "$root/scripts/demo/korvi-demo-windows.sh" end-servers "$demo" >/dev/null 2>&1 || true
  }
else
  korvi() { bash "$root/scripts/demo/korvi-demo.sh" "$1" "$demo" "${@:2}"; }
  file() { printf '%s' "$1"; }
  run_cli() { "$build/bin/tresorio-cli" "$@"; }
  state() { [[ $(sv status "$demo/service/$1" 2>/dev/null) == run:* ]] && echo RUNNING || echo STOPPED; }
  instsvc() { TRESORIO_SERVICE_DIR=$demo/service "$prog/Firebird/$1/instsvc" "${@:2}" >/dev/null 2>&1; }
  firebird_folder() { sed -n 's|.*/Firebird/\([^/]*\)/firebird.*|\1|p' "$demo/service/FirebirdServerKorviInstance/run"; }
  # The stand-in's service ignores its stop signal once started anew with
  # this file in its folder.
  hang_print_server() {
    : >"$demo/service/KorviPrnServerSvc/ignore-term"
    sv kill "$demo/service/KorviPrnServerSvc" >/dev/null
    sleep 2.5
    [[ $(state KorviPrnServerSvc) == RUNNING ]]
  }
  kill_process() { kill -9 "$1"; }
  reg_key='[HKEY_LOCAL_MACHINE\SOFTWARE\Olvemark\Korvi'
  setup() { korvi create --port "$port" --regedit "$build/bin/tresorio-regedit" && korvi start; }
  cleanup() { bash "$root/scripts/demo/korvi-demo.sh" stop "$demo" >/dev/null 2>&1 || true; }
fi

finish() {
  cleanup
  # TRESORIO_KEEP_WORK=1 keeps the installation (and Wine's prefix) for a look.
  [[ ${TRESORIO_KEEP_WORK:-} == 1 ]] && echo "kept $work" || rm -rf "$work"
}
trap finish EXIT

# tresorio-cli with its output in $work/NAME.out, NAME.err; the exit code in $rc.
cli() {
  local name=$1
  shift
  rc=0
  run_cli "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err" || rc=$?
  tr -d '\r' <"$work/$name.out" >"$work/$name.txt"
}
out_has() { grep -qxF -- "$2" "$work/$1.txt"; }
last_line() { [[ $(tail -n 1 "$work/$1.txt") == "$2" ]]; }
# The lines given appear in this order in NAME's output.
lines_in_order() { file_lines_in_order "$work/$1.txt" "${@:2}"; }
show() { echo "--- $1 (exit code $rc)"; cat "$work/$1.txt"; sed -n '1,20p' "$work/$1.err"; }
running_again() {
  local s bad=0
  for s in "${korvi_restarted_services[@]}"; do
    [[ $(state "$s") == RUNNING ]] || { echo "  $s is $(state "$s")"; bad=1; }
  done
  return $bad
}
# Checksums of every file of the program and data folders but the logs and
# the databases, which the Firebird server writes whenever it starts.
snapshot() { (cd "$prog" && find . -type f ! -name '*.log' ! -name '*.fdb' -print0 | sort -z | xargs -0 sha256sum); }

# --- the cases -----------------------------------------------------------------------

# The pane's lines of a backup, but for the lines that name paths.
backup_lines=("Spuštěno: Zálohovat do souboru" "${korvi_backup_lines[@]}")

case_backup() {
  local db_before
  db_before=$(stat -c %Y%N "$prog/KorviData/Data/Server/olvemark.fdb")
  cli backup /backup "/filename:$(file "$backups/záloha.7z")"
  [[ $rc == 0 ]] || { show backup; fail "the backup ended with $rc"; return; }
  check "the backup's pane lines" lines_in_order backup "${backup_lines[@]}"
  check "the backup's last line" last_line backup "Dokončeno."
  check "services running after the backup" running_again
  # gbak's round trip wrote the database anew.
  [[ $(stat -c %Y%N "$prog/KorviData/Data/Server/olvemark.fdb") != "$db_before" ]] ||
    fail "gbak did not rewrite the database"
  local x=$work/backup-x
  check "7zz tests the backup" 7zz t "$backups/záloha.7z" >/dev/null
  [[ $(7zz l -ba -slt "$backups/záloha.7z" | sed -n 's/^Path = //p' | sort | tr '\n' ' ') == "KorviBin.7z KorviData.7z " ]] ||
    fail "the backup does not hold exactly KorviBin.7z and KorviData.7z"
  mkdir -p "$x" && 7zz x -bd -o"$x" "$backups/záloha.7z" >/dev/null
  local bin reg
  bin=$(7zz l -ba -slt "$x/KorviBin.7z" | sed -n 's/^Path = //p')
  for reg in instregbackup.reg korviregbackup.reg korvireginibackup.reg korvi.ini KServerSvc.exe; do
    grep -qxF "$reg" <<<"$bin" || fail "KorviBin.7z holds no $reg"
  done
  grep -q 'Data/Server/olvemark.fdb' < <(7zz l -ba -slt "$x/KorviData.7z" | sed -n 's/^Path = //p' | tr '\\' /) ||
    fail "KorviData.7z holds no database"
  # regedit's files: UTF-16LE with a byte-order mark, the product's key (on
  # Windows by its 32-bit view's name).
  [[ $(head -c 2 "$prog/korviregbackup.reg" | od -An -tx1 | tr -d ' ') == fffe ]] ||
    fail "korviregbackup.reg has no UTF-16LE byte-order mark"
  iconv -f UTF-16 -t UTF-8 "$prog/korviregbackup.reg" | tr -d '\r' | grep -qxF -e "$reg_key]" -e "$reg_key\\]" ||
    fail "korviregbackup.reg names no key $reg_key]"
  rm -rf "$x"
}

case_verify() {
  cli verify /verify "/filename:$(file "$backups/záloha.7z")"
  [[ $rc == 0 ]] && out_has verify "Záloha je v pořádku." || { show verify; fail "a sound backup did not verify"; }
  # A byte in the middle of the stored parts flipped.
  cp "$backups/záloha.7z" "$backups/poškozená.7z"
  local size
  size=$(stat -c %s "$backups/poškozená.7z")
  printf '\x5a' | dd of="$backups/poškozená.7z" bs=1 seek=$((size / 2)) conv=notrunc status=none
  cli verify-damaged /verify "/filename:$(file "$backups/poškozená.7z")"
  [[ $rc == 1 ]] && out_has verify-damaged "Záloha je poškozená." || { show verify-damaged; fail "a damaged backup verified"; }
}

# Names Windows cannot hold, each in the data part of a backup made with 7zz
# on the host: /verify refuses what the restore would refuse, and the restore
# changes nothing. POSIX holds these names: Windows only.
case_windows_names() {
  [[ $platform == windows ]] || { echo "   (names POSIX holds)"; return 0; }
  local h=$work/hostile name i=0
  local names=(CON NUL AUX.txt COM1 LPT1 'CONIN$' PRN 'x.' 'x ' '...' 'a<b' 'a>b' 'a|b' 'a?b' 'a*b' 'a"b'
    $'ridici\x01znak' 'ok.txt:stream' 'Data:stream' '::$DATA' 'Server/CONFIG.XML')
  for name in "${names[@]}"; do
    i=$((i + 1))
    rm -rf "$h" && mkdir -p "$h/data/Data/Server" "$h/bin" "$h/outer"
    printf '<config/>' >"$h/data/Data/Server/config.xml"
    printf 'x' >"$h/data/Data/$name"
    printf '[Korvi]\r\n' >"$h/bin/korvi.ini"
    (cd "$h/data" && 7zz a -bd ../outer/KorviData.7z . >/dev/null)
    (cd "$h/bin" && 7zz a -bd ../outer/KorviBin.7z . >/dev/null)
    rm -f "$backups/nazvy.7z"
    (cd "$h/outer" && 7zz a -bd -mx0 "$backups/nazvy.7z" KorviBin.7z KorviData.7z >/dev/null)
    cli "verify-names-$i" /verify "/filename:$(file "$backups/nazvy.7z")"
    if [[ $rc != 1 ]] || out_has "verify-names-$i" "Záloha je v pořádku."; then
      show "verify-names-$i"; fail "a backup holding Data/$(printf %q "$name") verified"
    fi
    # The error names the item refused (control characters shown escaped);
    # the message may break its line before the name.
    tr '\r\n' '  ' <"$work/verify-names-$i.err" | grep -q 'odmítnutá položka  *Data/' ||
      { show "verify-names-$i"; fail "the refusal of Data/$(printf %q "$name") names no item"; }
  done
  # The last of them (a case twin) restored: refused, nothing changed.
  local before after
  before=$(snapshot)
  cli restore-names /restore "/filename:$(file "$backups/nazvy.7z")"
  [[ $rc == 1 ]] || { show restore-names; fail "the restore of a case twin ended with $rc"; }
  after=$(snapshot)
  [[ $after == "$before" ]] || { diff <(echo "$before") <(echo "$after"); fail "the refused restore changed the installation"; }
  check "services running after the refused restore" running_again
  rm -rf "$h" "$backups/nazvy.7z"
}

# A folder of the data part holds config.xml and CONFIG.XML (Wine lists the
# host's folder as it is): the backup names the one it leaves out and does
# not close as done. Windows only: POSIX packs both.
case_case_twins() {
  [[ $platform == windows ]] || { echo "   (POSIX packs both)"; return 0; }
  local server=$prog/KorviData/Data/Server
  printf '<twin/>' >"$server/CONFIG.XML"
  cli backup-twins /backup "/filename:$(file "$backups/dvojcata.7z")"
  rm -f "$server/CONFIG.XML"
  [[ $rc == 1 ]] || fail "the backup with a case twin ended with $rc"
  grep -q 'CONFIG.XML nebyl zálohován: liší se od souboru .*config.xml jen velikostí písmen' "$work/backup-twins.txt" ||
    grep -q 'config.xml nebyl zálohován: liší se od souboru .*CONFIG.XML jen velikostí písmen' "$work/backup-twins.txt" ||
    { show backup-twins; fail "the backup did not name the twin it left out"; }
  check "the twin backup's last line" last_line backup-twins "Chyba při provádění."
  check "services running after the twin backup" running_again
  rm -f "$backups/dvojcata.7z"
}

case_damaged_restore() {
  local before
  before=$(snapshot)
  cli restore-damaged /restore "/filename:$(file "$backups/poškozená.7z")"
  [[ $rc == 1 ]] || { show restore-damaged; fail "the restore of a damaged backup ended with $rc"; }
  check "the damaged restore's lines" lines_in_order restore-damaged "1/3 Příprava zálohy...chyba" "Chyba při provádění."
  local after
  after=$(snapshot)
  [[ $after == "$before" ]] || { diff <(echo "$before") <(echo "$after"); fail "the damaged restore changed the installation"; }
  check "services running after the damaged restore" running_again
}

case_restore() {
  local print=$prog/KorviData/Data/Print/print.xml report=$prog/Reports/Uctenka.fr3
  local print_before report_before
  print_before=$(sha256sum <"$print") report_before=$(sha256sum <"$report")
  printf 'jiná tiskárna\r\n' >"$print"
  printf 'změněná sestava\r\n' >"$report"
  cli restore /restore "/filename:$(file "$backups/záloha.7z")"
  [[ $rc == 0 ]] || { show restore; fail "the restore ended with $rc"; return; }
  check "the restore's lines" lines_in_order restore "1/3 Příprava zálohy...OK" "2/3 Obnova dat...OK" \
    "3/3 Obnova programů...OK" "Oprava aktuálního adresáře s daty v korvi.ini" "Dokončeno."
  [[ $(sha256sum <"$print") == "$print_before" ]] || fail "the data file did not come back"
  [[ $(sha256sum <"$report") == "$report_before" ]] || fail "the program file did not come back"
  # korvi.ini names this computer's data folder.
  local data
  data=$(file "$prog/KorviData")
  tr -d '\r' <"$prog/korvi.ini" | grep -qiF "UserDataDirectory=$data" ||
    { cat "$prog/korvi.ini"; fail "korvi.ini does not name the data folder $data"; }
  check "services running after the restore" running_again
}

# Backups of this installation as other 7z tools make them, from the trees
# of the backup made here: those that can be read are restored whole, the
# others are refused with their true cause, by the check and by the restore
# alike, before the installation is touched.
case_foreign_backups() {
  local f=$work/foreign z=$backups gen=(python3 "$root/tests/files/foreign_7z.py")
  rm -rf "$f" && mkdir -p "$f/parts" "$f/bin" "$f/data"
  { 7zz x -bd -o"$f/parts" "$z/záloha.7z" && 7zz x -bd -o"$f/bin" "$f/parts/KorviBin.7z" &&
      7zz x -bd -o"$f/data" "$f/parts/KorviData.7z"; } >/dev/null || { fail "the backup could not be taken apart"; return; }
  mk() { rm -rf "${f:?}/$1" && mkdir -p "$f/$1"; }
  pack() { (cd "$2" && 7zz a -bd "${@:3}" "$1" . >/dev/null); }  # ARCHIVE TREE SWITCHES...
  outer() { 7zz a -bd -mx=0 "$z/$1.7z" "$f/$1/KorviBin.7z" "$f/$1/KorviData.7z" >/dev/null; }
  {
    # A Python 7z library's layout throughout: modes without a file type, solid LZMA2.
    mk py && "${gen[@]}" solid-mode "$f/bin" "$f/py/KorviBin.7z" && "${gen[@]}" solid-mode "$f/data" "$f/py/KorviData.7z" &&
      "${gen[@]}" solid-mode "$f/py" "$z/py.7z" &&
      mk pybad && cp "$f/py/KorviBin.7z" "$f/pybad/" &&
      "${gen[@]}" solid-mode "$f/data" "$f/pybad/KorviData.7z" --bad-crc && "${gen[@]}" solid-mode "$f/pybad" "$z/pybad.7z" &&
      # libarchive's writer throughout: headers ending in an end marker, "./" items.
      mk bsd && (cd "$f/bin" && bsdtar --format 7zip -cf "$f/bsd/KorviBin.7z" .) &&
      (cd "$f/data" && bsdtar --format 7zip -cf "$f/bsd/KorviData.7z" .) && (cd "$f/bsd" && bsdtar --format 7zip -cf "$z/bsd.7z" .) &&
      mk malformed && cp "$f/parts/KorviBin.7z" "$f/malformed/" && "${gen[@]}" stray-name "$f/malformed/KorviData.7z" &&
      outer malformed &&
      mk d64 && cp "$f/parts/KorviBin.7z" "$f/d64/" && pack "$f/d64/KorviData.7z" "$f/data" -m0=Deflate64 && outer d64 &&
      mk riscv && cp "$f/parts/KorviData.7z" "$f/riscv/" && pack "$f/riscv/KorviBin.7z" "$f/bin" -mf=RISCV && outer riscv &&
      7zz a -bd -mf=ARM64 "$z/arm64.7z" "$f/parts/KorviBin.7z" "$f/parts/KorviData.7z" >/dev/null &&
      7zz a -bd -pheslo -mhe=on "$z/encrypted.7z" "$f/parts/KorviBin.7z" "$f/parts/KorviData.7z" >/dev/null
  } || { fail "the foreign backups could not be made"; return; }
  local unreadable=" nelze rozbalit: obsahuje data zabalená metodou" damaged=" nelze rozbalit (poškozen)."
  local -a cases=(
    # backup file|the line that tells the cause ("" = sound; "*..." = ends so)|the check's closing line
    "py||Záloha je v pořádku."
    "bsd||Záloha je v pořádku."
    "pybad|Chyba: část zálohy KorviData$damaged|Záloha je poškozená."
    "malformed|Chyba: část zálohy KorviData$damaged|Záloha je poškozená."
    "d64|Chyba: část zálohy KorviData$unreadable Deflate64, kterou tento program neumí číst.|Zálohu nelze ověřit."
    "riscv|Chyba: část zálohy KorviBin$unreadable RISCV, kterou tento program neumí číst.|Zálohu nelze ověřit."
    "arm64|*$unreadable ARM64, kterou tento program neumí číst.|Zálohu nelze ověřit."
    "encrypted|* nelze rozbalit: obsahuje zašifrovaná data a šifrování 7z tento program neumí číst.|Zálohu nelze ověřit."
  )
  local c name line verdict before
  for c in "${cases[@]}"; do
    IFS='|' read -r name line verdict <<<"$c"
    has_line() {
      if [[ $line == \** ]]; then grep -q -- "^Chyba: soubor .*${line#\*}\$" "$work/$1.txt"; else out_has "$1" "$line"; fi
    }
    cli "verify-$name" /verify "/filename:$(file "$z/$name.7z")"
    if [[ -z $line ]]; then
      [[ $rc == 0 ]] && out_has "verify-$name" "$verdict" || { show "verify-$name"; fail "$name.7z did not verify"; }
    else
      [[ $rc == 1 ]] && out_has "verify-$name" "$verdict" && has_line "verify-$name" ||
        { show "verify-$name"; fail "the check of $name.7z told no such cause: $line, $verdict"; }
    fi
    grep -q "poškozen" "$work/verify-$name.txt" && [[ $verdict != "Záloha je poškozená." ]] &&
      { show "verify-$name"; fail "the check of $name.7z calls it damaged"; }
    printf 'jiná tiskárna\r\n' >"$prog/KorviData/Data/Print/print.xml"
    before=$(snapshot)
    cli "restore-$name" /restore "/filename:$(file "$z/$name.7z")"
    if [[ -z $line ]]; then
      [[ $rc == 0 ]] || { show "restore-$name"; fail "the restore of $name.7z ended with $rc"; continue; }
      check "the restore of $name.7z" lines_in_order "restore-$name" "1/3 Příprava zálohy...OK" "2/3 Obnova dat...OK" \
        "3/3 Obnova programů...OK" "Dokončeno."
      check "every program file of $name.7z restored" same_files "$f/bin" "$prog"
      check "every data file of $name.7z restored" same_files "$f/data" "$prog/KorviData"
      # A folder the restore filled again has the time the backup stores for it.
      [[ $(stat -c %Y "$prog/KorviData/Data/Print") == $(stat -c %Y "$f/data/Data/Print") ]] ||
        fail "the restore of $name.7z left Data/Print without its stored time"
    else
      [[ $rc == 1 ]] && has_line "restore-$name" &&
        lines_in_order "restore-$name" "1/3 Příprava zálohy...chyba" "Chyba při provádění." ||
        { show "restore-$name"; fail "the restore of $name.7z told no such cause: $line"; }
      [[ $(snapshot) == "$before" ]] || fail "the refused restore of $name.7z changed the installation"
    fi
    check "services running after the restore of $name.7z" running_again
  done
}

# Every file of the tree TREE is in FOLDER with the same content; korvi.ini,
# which a restore corrects, and the files the services write left aside.
same_files() {  # TREE FOLDER
  (cd "$1" && find . -type f ! -name '*.log' ! -name '*.fdb' ! -name korvi.ini -print0 | sort -z | xargs -0 sha256sum) |
    (cd "$2" && sha256sum -c --quiet)
}

# The installed version below 5.0.0.0 with its Firebird from Firebird\bin: the
# restore brings back 5.2.1.7, so the restart moves the instance service to
# Firebird\30 before it starts it.
case_firebird_switch() {
  local name
  instsvc 30 stop -n KorviInstance && instsvc 30 remove -z -n KorviInstance &&
    instsvc bin install -auto -superserver -guardian -z -n KorviInstance && instsvc bin start -n KorviInstance ||
    { fail "instsvc could not move the instance to Firebird/bin"; return; }
  [[ $(firebird_folder) == bin ]] || { fail "the instance service does not run from Firebird/bin"; return; }
  for name in KServerSvc.exe KServer.exe Korvi.exe Duvezododere.exe KorviOrmSvc.exe KorviOrm.exe \
              KPrnServerSvc.exe KPrnServer.exe KorviNetSvc.exe; do
    bash "$root/scripts/demo/make-pe.sh" "$prog/$name" --version 4.9.0.0
  done
  cli switch /restore "/filename:$(file "$backups/záloha.7z")"
  [[ $rc == 0 ]] || { show switch; fail "the restore across the version line ended with $rc"; return; }
  check "the switch's lines" lines_in_order switch "Instalovaná verze Korvi je : 4.9.0.0" \
    "Zastavení služby FirebirdServerKorviInstance 2.5" "Odinstalace služby FirebirdServerKorviInstance 2.5" \
    "Instalace služby FirebirdServerKorviInstance 3.0" "Spuštění služby FirebirdServerKorviInstance 3.0" \
    "Startuji službu: Korvi - databázový server" "Dokončeno."
  [[ $(firebird_folder) == 30 ]] || fail "the instance service does not run from Firebird/30"
  check "services running after the switch" running_again
}

# A backup killed between the stop of the services and their start: the
# marker of the services it stopped stays, and the next start of any action
# starts them again before anything else.
case_killed_backup() {
  local marker=$prog/.tresorio-services.stopped pid= i
  run_cli /backup "/filename:$(file "$backups/zabitá.7z")" </dev/null >"$work/killed.out" 2>&1 &
  local bg=$!
  for ((i = 0; i < 600; i++)); do
    [[ -e $marker && $(state KorviServerSvc) != RUNNING ]] && break
    sleep 0.1
  done
  pid=$(tr -d '\r' <"$marker" 2>/dev/null | sed -n 's/^pid\t//p')
  [[ -n $pid ]] || { fail "the backup wrote no marker of the stopped services"; wait "$bg" || true; return; }
  kill_process "$pid"
  wait "$bg" || true
  [[ $(state KorviServerSvc) != RUNNING ]] || fail "the server ran after the kill"
  [[ -e $marker ]] || fail "the kill took the marker"
  cli after-kill /verify "/filename:$(file "$backups/záloha.7z")"
  grep -q "zastavil proces $pid, který skončil dřív, než je znovu spustil: spouštím je znovu\.$" "$work/after-kill.txt" ||
    { show after-kill; fail "the next start did not notice the services the kill left stopped"; }
  check "services running after the kill" running_again
  [[ ! -e $marker ]] || fail "the marker stayed after the services ran again"
}

# Windows: FILE held open, shared with nobody, by a helper program until
# release_file; false when the helper could not open it.
hold_file() {
  "$wine" "$build/tests/helpers/win_child.exe" hold "$(file "$1")" 600000 </dev/null >"$work/holder.out" 2>&1 &
  holder=$!
  local i
  for ((i = 0; i < 300; i++)); do grep -qs held "$work/holder.out" && break; sleep 0.1; done
  grep -qs held "$work/holder.out" || { kill "$holder"; return 1; }
}
release_file() {
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
}

# A swap cut by a kill after its first move, rolled back by the next start
# while another program holds the new file (shared with nobody): the
# rollback gives up after its tries, the services stay stopped on the half
# restored installation and the exit code says so; once the file is free the
# next start finishes the rollback and starts them. Linux has no share modes.
case_held_rollback() {
  [[ $platform == windows ]] || { echo "   (no share modes on Linux)"; return; }
  local exe=$prog/Korvi.exe swap=$prog/.tresorio-restore old
  old=$(sha256sum <"$exe")
  mkdir -p "$swap/KorviBin" "$swap/old-KorviBin"
  mv "$exe" "$swap/old-KorviBin/Korvi.exe"
  printf 'nový program\r\n' >"$exe"
  printf 'TRESORIO SWAP 1\npart\t%s\tKorviBin\nstep\t0\t1\tKorvi.exe\nend\n' "$(file "$prog")" >"$swap/swap.journal"
  hold_file "$exe" || { fail "the file could not be held"; return; }
  cli held /verify "/filename:$(file "$backups/záloha.7z")"
  release_file
  [[ $rc == 1 ]] || { show held; fail "a start that left the installation half restored ended with $rc"; }
  grep -qF "instalace zůstala napůl obnovená, služby Korvi proto nebyly spuštěny: soubor $(file "$exe") drží otevřený jiný program; vrácení obnovy dokončí příští spuštění programu." "$work/held.txt" ||
    { show held; fail "the pane does not say which file keeps the installation half restored"; }
  check "the held rollback's lines" out_has held "Služby Korvi se nespouštějí: instalace je napůl obnovená."
  [[ $(state KorviServerSvc) != RUNNING ]] || fail "the services were started on a half restored installation"
  cli released /verify "/filename:$(file "$backups/záloha.7z")"
  [[ $rc == 0 ]] || { show released; fail "the rollback once the file was free ended with $rc"; }
  check "the finished rollback's line" out_has released "Instalace vrácena do stavu před obnovou."
  [[ $(sha256sum <"$exe") == "$old" ]] || fail "the old Korvi.exe did not come back"
  [[ ! -e $swap ]] || fail "the swap's folder stayed"
  check "services running after the rollback" running_again
}

# The print server does not stop: the backup stops no further, starts the
# others again and says so in its exit code. Last: the hung service stays so.
case_service_will_not_stop() {
  hang_print_server || { fail "the print server could not be made to hang"; return; }
  cli hung /backup "/filename:$(file "$backups/visí.7z")"
  [[ $rc == 1 ]] || { show hung; fail "a backup with a hung service ended with $rc"; }
  # Firebird, after the print server in the order, was never stopped.
  check "the hung backup's lines" lines_in_order hung "Zastavuji službu: Korvi - tiskový server" \
    "Nelze zastavit služby Korvi." "Startuji službu: Korvi - databázový server" "Chyba při provádění."
  out_has hung "Zastavuji službu: Firebird Server Korvi Instance" && fail "Firebird was stopped after the hung service"
  # Windows refuses to start a service still pending its stop (1056); runit
  # takes the start of a running service as done.
  if [[ $platform == windows ]]; then
    grep -q 'KorviPrnServerSvc.*\[1056\]' "$work/hung.err" || { show hung; fail "the error names no print server"; }
  fi
  out_has hung "Provedení Firebird GBAK" && fail "gbak ran although a service did not stop"
  [[ ! -e $backups/visí.7z ]] || fail "a backup file was made although a service did not stop"
  [[ $(state FirebirdServerKorviInstance) == RUNNING && $(state KorviServerSvc) == RUNNING ]] ||
    fail "the other services were not started again"
}

# A data file another program holds: the unattended backup fails with exit
# 1, its output names the file and the reason, the event log's entry carries
# them, no backup file is made (one held file is no file to skip), and the
# services run again. On Windows a helper holds the file with share mode 0;
# Linux has no share modes, so a file nobody may read stands for it there,
# which the super-user reads all the same (the case is skipped then).
case_held_file() {
  local held=$prog/KorviData/Data/Print/print.xml target=$backups/drzeny.7z
  if [[ $platform == windows ]]; then
    hold_file "$held" || { fail "the file could not be held"; return; }
  else
    ((EUID != 0)) || { echo "   skipped: the super-user reads every file"; return; }
    chmod 000 "$held"
  fi
  WINEDEBUG=-all,+eventlog,fixme+advapi cli held-file /backup "/filename:$(file "$target")"
  if [[ $platform == windows ]]; then release_file; else chmod 644 "$held"; fi
  [[ $rc == 1 ]] || { show held-file; fail "a backup with a held file ended with $rc"; }
  check "the held backup's last line" last_line held-file "Chyba při provádění."
  local name reason
  name=$(file "$held")
  reason=$(tr -d '\r' <"$work/held-file.err" | grep -F "Nelze číst soubor $name: " || true)
  [[ -n $reason ]] || { show held-file; fail "the output names not the held file and why"; }
  [[ ! -e $target ]] || fail "a backup file was made although a file could not be read"
  check "services running after the held backup" running_again
  if [[ $platform == windows ]]; then
    local entries
    entries=$(event_entries "$work/held-file.err")
    local want="0001 c0000003 Zálohovat do souboru „$(file "$target")“: Chyba při provádění. "
    [[ $entries == "$want"*"Nelze číst soubor "* ]] ||
      { echo "$entries"; fail "the event log's entry gives not the reason"; }
  fi
}

all_cases=(backup verify windows_names case_twins damaged_restore restore foreign_backups firebird_switch killed_backup held_rollback held_file service_will_not_stop)
(($#)) || set -- "${all_cases[@]}"

# A port nothing listens on, for the installation's Firebird.
port=$((23000 + $$ % 1000))
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
echo "== making the installation on $platform (Firebird on port $port)"
start=$SECONDS
setup >"$work/make.log" 2>&1 || { cat "$work/make.log"; echo "FAILED: the installation"; exit 1; }
if [[ $platform == windows ]]; then
  korvi start >/dev/null || { echo "FAILED: the services did not start"; exit 1; }
fi
echo "   ($((SECONDS - start)) s)"
eval "$(korvi env)"
mkdir -p "$backups"
printf '[General]\r\nGBAKBefore=1\r\n' >"$demo/tresorio/tresorio.ini"
for c in "$@"; do
  echo "== $c"
  start=$SECONDS
  "case_$c"
  echo "   ($((SECONDS - start)) s)"
done
((failures == 0)) || { echo "$failures checks failed"; exit 1; }
echo "every case passed"
