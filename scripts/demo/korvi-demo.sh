#!/usr/bin/env bash
# Makes and runs Korvi installations on this machine: for the demo, the
# integration tests and the benchmark (one code path for all three).
#
#   korvi-demo.sh create DIR [--version A.B.C.D] [--clients LIST] [--size-mb N]
#                 [--data-form relative|absolute|program] [--port N]
#                 [--firebird 30|bin] [--regedit PROGRAM] [--password-tool PROGRAM]
#                 [--system linux|windows]
#   korvi-demo.sh start DIR [--watch PID]   runs the services, waits until all run
#   korvi-demo.sh stop DIR                  stops every service, then the supervisor
#   korvi-demo.sh status DIR                sv status of every service
#   korvi-demo.sh env DIR                   export lines of the program's environment
#                                           (eval "$(korvi-demo.sh env DIR)")
#
# create makes, in DIR (which must not hold an installation yet):
#   demo.conf      the demo's settings, the database password among them (mode 0600)
#   tresorio.env   the environment for tresorio and tresorio-cli, KEY=VALUE lines
#   Korvi/         program folder: korvi.ini, the version sources (real PE files
#                  with version resources), other program files, logs, log/,
#                  backup/, Firebird/30/ and Firebird/bin/ (each: firebird, gbak,
#                  gfix, gstat, isql, instsvc, its firebird.conf and security
#                  database)
#   data folder    Data/Server/config.xml and the Firebird database olvemark.fdb:
#                  Korvi/KorviData/ ("relative", UserDataDirectory=KorviData),
#                  KorviData/ ("absolute") or the program folder ("program")
#   registry/      the registry hive folder (TRESORIO_REGISTRY_DIR)
#   service/       runit service folders named as the Windows services
#   run/           supervisor, Firebird lock folder, service output
#   bin/           the database server's stand-in
#   tresorio/, tmp/, Zalohy/   tresorio's own folders and the backup folder
#
# --version        product version of the PE files (default 5.2.1.7); from
#                  2.0.3.0 the ORM clients run as KorviOrmClientSvc_ORM_<n>
# --clients        clients logged in to the database server (default ORM_1,ORM_2)
# --size-mb        about how large the database grows (default 1)
# --port           Firebird's port (default 22705)
# --firebird       Firebird folder the instance service runs from (default: 30
#                  from version 5.0.0.0, bin below)
# --regedit        tresorio-regedit (default $TRESORIO_REGEDIT, else the build
#                  folder of this checkout)
# --password-tool  the program's password encoder, demo-password (default
#                  $TRESORIO_DEMO_PASSWORD, else beside tresorio-regedit); it
#                  encodes db_pass with the encoder the demo's settings ini
#                  configures, the one tresorio decodes it with
# --system         windows makes only the files (program and data folders, the
#                  database, demo.conf): korvi-demo-windows.sh adds the registry
#                  and the services inside a Wine prefix
# --watch PID      the services are stopped when process PID ends
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
product_key='HKEY_LOCAL_MACHINE\SOFTWARE\Olvemark\Korvi'
uninstall_key='HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{5A3C19E2-77D4-4B0A-9E61-0C2F8B4D6A13}_is1'
user_key='HKEY_CURRENT_USER\SOFTWARE\Olvemark\Korvi'

# shellcheck source=demo-lib.sh
. "$here/demo-lib.sh"

die() { echo "korvi-demo: $*" >&2; exit 1; }

# --- create ------------------------------------------------------------------

write_crlf() { sed 's/$/\r/' >"$1"; }

# The product's Firebird in one folder: Debian's server and tools behind small
# scripts that give them this folder as Firebird's root (firebird.conf, the
# security database) and the installation's lock folder.
make_firebird_folder() {
  local fb=$1
  mkdir -p "$fb"
  cat >"$fb/firebird.conf" <<EOF
# Firebird of the Korvi installation: its own port, address, security database.
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
IpcName = KorviInstance_$port
SecurityDatabase = \$(dir_conf)/security3.fdb
ServerMode = Super
EOF
  printf 'security.db = $(dir_conf)/security3.fdb\n{\n\tRemoteAccess = false\n}\n' >"$fb/databases.conf"
  cp /usr/lib/x86_64-linux-gnu/firebird/3.0/plugins.conf /usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.msg "$fb/"
  local tool target
  for tool in firebird gbak gfix gstat isql; do
    case $tool in
      firebird) target=/usr/sbin/firebird ;;
      gstat) target=/usr/bin/fbstat ;;
      isql) target=/usr/bin/isql-fb ;;
      *) target=/usr/bin/$tool ;;
    esac
    # In UTF-8 whatever the caller's locale: Firebird reads the paths it is
    # given in the locale's character set, and one without UTF-8 (or a
    # locale the C library lacks) refuses every Czech letter in them.
    printf '#!/bin/sh\n# Firebird %s with this folder as its root and the installation'"'"'s lock folder.\nFIREBIRD=$(cd "$(dirname "$0")" && pwd)\nFIREBIRD_LOCK=%q\nLC_ALL=C.UTF-8\nexport FIREBIRD FIREBIRD_LOCK LC_ALL\nexec %s "$@"\n' \
      "$tool" "$demo/run/firebird" "$target" >"$fb/$tool"
    chmod 755 "$fb/$tool"
  done
  cp "$here/instsvc.sh" "$fb/instsvc"
  chmod 755 "$fb/instsvc"
}

make_program_folder() {
  mkdir -p "$prog/log" "$prog/backup" "$prog/Reports" "$prog/lang"
  local ini_data
  case $data_form in
    relative) ini_data=KorviData ;;
    absolute) ini_data=$data ;;
    program) ini_data= ;;
  esac
  write_crlf "$prog/korvi.ini" <<EOF
; Nastavení programu Korvi
[Korvi]
UserDataDirectory=$ini_data
Jazyk=cs

[Server]
Port=22700
EOF
  local pe="$demo/run/version.exe" name
  bash "$here/make-pe.sh" "$pe" --version "$version"
  for name in KServerSvc.exe KServer.exe Korvi.exe Duvezododere.exe KorviOrmSvc.exe KorviOrm.exe \
              KPrnServerSvc.exe KPrnServer.exe KorviNetSvc.exe; do
    cp "$pe" "$prog/$name"
  done
  rm -f "$pe"
  bash "$here/make-pe.sh" "$prog/unins000.exe" --version 51.1052.0.0
  head -c 40000 /dev/urandom >"$prog/unins000.dat"
  for name in KorviCore.dll KorviTisk.dll midas.dll; do head -c 200000 /dev/urandom >"$prog/$name"; done
  printf 'Účtenka;Pokladna;Celkem\r\n' >"$prog/Reports/Uctenka.fr3"
  printf 'Soubor=Soubor\r\nZavrit=Zavřít\r\n' >"$prog/lang/cs.lng"
  printf '2024-01-15 08:00:01 Spuštění serveru\r\n' >"$prog/KServer.log"
  printf '2024-01-15 08:00:02 Chyba tisku: tiskárna nepřipojena\r\n' >"$prog/Korvi.err"
  printf 'update ZBOZI set DPH = 12 where DPH = 15;\r\n' >"$prog/update_2024.sql"
  printf '2024-01-14 22:00:00 Denní uzávěrka\r\n' >"$prog/log/Korvi_20240114.log"
  head -c 30000 /dev/urandom >"$prog/backup/olvemark_20240101.fbk"
  make_firebird_folder "$prog/Firebird/30"
  make_firebird_folder "$prog/Firebird/bin"
}

# The security database of both Firebird folders, with the demo's SYSDBA password.
make_security_database() {
  local fb=$prog/Firebird/30
  { printf "create database '%s';\n" "$fb/security3.fdb"
    printf "create user SYSDBA password '%s';\ncommit;\n" "$password"; } | "$fb/isql" -q -user SYSDBA >/dev/null
  cp "$fb/security3.fdb" "$prog/Firebird/bin/security3.fdb"
}

# Rows of receipts and items with Czech texts until the database has about
# $size_mb MB.
make_database() {
  local server=$data/Data/Server fb=$prog/Firebird/30 db=$data/Data/Server/olvemark.fdb
  mkdir -p "$server/log" "$data/Data/Print" "$data/Data/Orm"
  printf "create database '%s' page_size 8192 default character set UTF8;\n" "$db" |
    "$fb/isql" -q -user SYSDBA >/dev/null
  "$fb/gfix" -user SYSDBA -write async "$db"
  "$fb/isql" -q -user SYSDBA -ch UTF8 "$db" <"$here/demo-schema.sql" >/dev/null
  cp "$db" "$server/olvemark.day_first.FDBBAK"
  local items=$((size_mb * 740))
  sed "s/@ITEMS@/$items/" "$here/demo-rows.sql" | "$fb/isql" -q -user SYSDBA -ch UTF8 "$db" >/dev/null
  "$fb/gfix" -user SYSDBA -write sync "$db"
  cp "$server/olvemark.day_first.FDBBAK" "$server/olvemark.FDBBAK"
  local encoded
  encoded=$(printf '%s\n' "$password" | "$password_tool" --ini "$demo/tresorio/tresorio.ini") ||
    die "the password could not be encoded"
  write_crlf "$server/config.xml" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<config>
  <db_name>olvemark.fdb</db_name>
  <db_user>SYSDBA</db_user>
  <db_pass>$encoded</db_pass>
  <db_server>127.0.0.1:$port</db_server>
  <pokladna>POKLADNA1</pokladna>
  <provozovna>Restaurace U Zlatého kohouta</provozovna>
</config>
EOF
  printf '2024-01-15 08:00:00 Server spuštěn\r\n' >"$server/log/server_20240115.log"
  printf 'Chyba spojení s tiskárnou\r\n' >"$server/tisk.err"
  printf '<tiskarna>EPSON TM-T20II</tiskarna>\r\n' >"$data/Data/Print/print.xml"
}

make_registry() {
  local reg=$demo/run/registry.reg
  {
    printf 'Windows Registry Editor Version 5.00\n\n'
    printf '[%s]\n"InstallLocation"=%s\n"DisplayName"=%s\n"DisplayVersion"=%s\n"Publisher"="Olvemark s.r.o."\n' \
      "$uninstall_key" "$(reg_text "$prog/")" "$(reg_text "Korvi $version")" "$(reg_text "$version")"
    printf '"UninstallString"=%s\n"EstimatedSize"=dword:0001e240\n\n' "$(reg_text "\"$prog/unins000.exe\"")"
    printf '[%s]\n"InstallDir"=%s\n"Version"=%s\n"DataDir"=%s\n\n' \
      "$product_key" "$(reg_text "$prog")" "$(reg_text "$version")" "$(reg_text "$data")"
    printf '[%s\\KServerSvc]\n"Port"=dword:000058b4\n\n[%s\\KServerSvc\\Commands]\n\n' "$product_key" "$product_key"
    printf '[%s]\n"Jazyk"="cs-CZ"\n"PosledniUzivatel"="Alžběta Dvořáková"\n\n' "$user_key"
    printf '[%s\\Pokladna]\n"Tiskarna"="EPSON TM-T20II"\n"Zasuvka"=dword:00000001\n' "$user_key"
  } | sed 's/$/\r/' >"$reg"
  TRESORIO_REGISTRY_DIR=$demo/registry "$regedit" /s "$reg" || die "registry import failed"
  rm -f "$reg"
}

# A service that runs until it is stopped. A file "ignore-term" in its folder
# when it starts makes it ignore its stop signal, as a hung service would
# (sv kill still ends it).
make_idle_service() {
  mkdir -p "$demo/service/$1"
  printf '#!/bin/sh\n[ -e ignore-term ] && trap "" TERM\nexec sleep 2147483647\n' >"$demo/service/$1/run"
  chmod 755 "$demo/service/$1/run"
}

make_services() {
  local svc=$demo/service
  mkdir -p "$svc" "$demo/bin"
  make_idle_service KorviNetService
  make_idle_service KorviPrnServerSvc
  if version_ge "$version" 2.0.3.0; then
    local n made=0 c
    IFS=, read -r -a list <<<"$clients"
    for c in "${list[@]}"; do
      [[ $c =~ ^ORM_([0-9]+)$ ]] || continue
      n=${BASH_REMATCH[1]}
      make_idle_service "KorviOrmClientSvc_ORM_$n"
      made=1
    done
    ((made)) || make_idle_service KorviOrmClientSvc_ORM_1
  else
    make_idle_service KorviOrmClientSvc
  fi
  cp "$here/korvi-server-svc.sh" "$demo/bin/korvi-server-svc"
  chmod 755 "$demo/bin/korvi-server-svc"
  mkdir -p "$svc/KorviServerSvc"
  printf '#!/bin/sh\nexec >>%q 2>&1\nexec bash %q %q\n' "$demo/run/KorviServerSvc.out" "$demo/bin/korvi-server-svc" \
    "$demo/demo.conf" >"$svc/KorviServerSvc/run"
  chmod 755 "$svc/KorviServerSvc/run"
  # The product's installer does the same through instsvc; the services start
  # with the supervisor.
  local -a install=(install -auto -guardian -z -n KorviInstance)
  [[ $firebird == bin ]] && install=(install -auto -superserver -guardian -z -n KorviInstance)
  TRESORIO_SERVICE_DIR=$svc "$prog/Firebird/$firebird/instsvc" "${install[@]}"
  rm -f "$svc/FirebirdServerKorviInstance/down" "$svc/FirebirdGuardianKorviInstance/down"
}

write_settings() {
  (
    umask 077
    {
      echo "# Settings of this Korvi demo installation; readable by its owner only."
      printf 'DEMO_DIR=%q\nPROGRAM_DIR=%q\nDATA_DIR=%q\nDB_FILE=%q\n' "$demo" "$prog" "$data" \
        "$data/Data/Server/olvemark.fdb"
      printf 'VERSION=%q\nCLIENTS=%q\nFB_PORT=%q\nFB_USER=SYSDBA\nFB_PASSWORD=%q\nREGEDIT=%q\n' \
        "$version" "$clients" "$port" "$password" "$regedit"
    } >"$demo/demo.conf"
  )
  cat >"$demo/tresorio.env" <<EOF
TRESORIO_REGISTRY_DIR=$demo/registry
TRESORIO_SERVICE_MANAGER=runit
TRESORIO_SERVICE_DIR=$demo/service
TRESORIO_USER_DATA_DIR=$demo/tresorio
TRESORIO_INI_FILE=$demo/tresorio/tresorio.ini
TRESORIO_LOG_DIR=$demo/tresorio/log
TRESORIO_LOCK_DIR=$demo/run/lock
TMPDIR=$demo/tmp
EOF
}

create() {
  version=5.2.1.7 clients=ORM_1,ORM_2 size_mb=1 data_form=relative port=22705 firebird= system=linux
  regedit=${TRESORIO_REGEDIT:-$root/build/bin/tresorio-regedit}
  password_tool=${TRESORIO_DEMO_PASSWORD:-}
  while (($#)); do
    case $1 in
      --version) version=$2 ;;
      --clients) clients=$2 ;;
      --size-mb) size_mb=$2 ;;
      --data-form) data_form=$2 ;;
      --port) port=$2 ;;
      --firebird) firebird=$2 ;;
      --regedit) regedit=$2 ;;
      --password-tool) password_tool=$2 ;;
      --system) system=$2 ;;
      *) die "unknown option $1" ;;
    esac
    shift 2 || die "$1 needs a value"
  done
  [[ $version =~ ^[0-9]+(\.[0-9]+){0,3}$ ]] || die "bad version $version"
  [[ $size_mb =~ ^[0-9]+$ && $port =~ ^[0-9]+$ ]] || die "size and port are numbers"
  [[ $data_form =~ ^(relative|absolute|program)$ ]] || die "bad data form $data_form"
  if [[ -z $firebird ]]; then
    if version_ge "$version" 5.0.0.0; then firebird=30; else firebird=bin; fi
  fi
  [[ $firebird =~ ^(30|bin)$ ]] || die "bad Firebird folder $firebird"
  [[ $system =~ ^(linux|windows)$ ]] || die "bad system $system"
  if [[ $system == linux ]]; then
    [[ -x $regedit ]] || die "tresorio-regedit not found at $regedit (build first or give --regedit)"
    regedit=$(cd "$(dirname "$regedit")" && pwd)/$(basename "$regedit")
    password_tool=${password_tool:-$(dirname "$regedit")/demo-password}
  fi
  [[ -x $password_tool ]] || die "demo-password not found at $password_tool (build first or give --password-tool)"
  [[ ! -e $demo/demo.conf ]] || die "$demo already holds an installation"
  mkdir -p "$demo"
  demo=$(cd "$demo" && pwd)
  prog=$demo/Korvi
  case $data_form in
    relative) data=$prog/KorviData ;;
    absolute) data=$demo/KorviData ;;
    program) data=$prog ;;
  esac
  password=$(head -c 64 /dev/urandom | tr -dc 'A-Za-z0-9' | head -c 16)
  mkdir -p "$demo/run/firebird" "$demo/run/lock" "$demo/registry" "$demo/tresorio/log" "$demo/tmp" "$demo/Zalohy"
  make_program_folder
  make_security_database
  make_database
  write_settings
  [[ $system == windows ]] && return 0
  make_registry
  make_services
}

# --- start, stop -------------------------------------------------------------

load() {
  [[ -f $demo/demo.conf ]] || die "$demo holds no installation"
  demo=$(cd "$demo" && pwd)
  # shellcheck source=/dev/null
  . "$demo/demo.conf"
}

pid_alive() { [[ -n $1 ]] && kill -0 "$1" 2>/dev/null; }
supervisor_pid() {
  local pid
  pid=$(cat "$demo/run/runsvdir.pid" 2>/dev/null) || return 1
  pid_alive "$pid" && grep -q runsvdir "/proc/$pid/cmdline" 2>/dev/null && echo "$pid"
}
services() { local s; for s in "$demo"/service/*/; do [[ -f $s/run ]] && echo "${s%/}"; done; }

# Every service not marked down has run for a second (sv counts whole seconds
# from a start time cut to the second, so "2s" is the first sure answer), and
# Firebird answers.
all_running() {
  local s line
  while read -r s; do
    [[ -e $s/down ]] && continue
    line=$(sv status "$s" 2>/dev/null) || return 1
    [[ $line =~ ^run:.*\)\ ([0-9]+)s ]] && ((BASH_REMATCH[1] >= 2)) || return 1
  done < <(services)
  (exec 3<>"/dev/tcp/127.0.0.1/$FB_PORT") 2>/dev/null
}

start() {
  local watch=
  [[ ${1:-} == --watch ]] && watch=${2:?--watch needs a process id}
  load
  local s
  if ! supervisor_pid >/dev/null; then
    setsid runsvdir "$demo/service" </dev/null >>"$demo/run/runsvdir.log" 2>&1 &
    echo $! >"$demo/run/runsvdir.pid"
  else
    # Already supervised: a service the program stopped (the ORM clients,
    # which it never starts again) is wanted up once more.
    while read -r s; do
      [[ -e $s/down ]] || sv up "$s" >/dev/null 2>&1 || true
    done < <(services)
  fi
  if [[ -n $watch ]]; then
    setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; exec bash "$2" stop "$3"' \
      watch "$watch" "$here/korvi-demo.sh" "$demo" </dev/null >>"$demo/run/watch.log" 2>&1 &
    echo $! >"$demo/run/watch.pid"
  fi
  local i
  for ((i = 0; i < 200; i++)); do
    all_running && return 0
    sleep 0.1
  done
  status >&2
  die "the services did not start within 20 s"
}

# Waits up to 5 s until no runsv supervises a service any more.
wait_unsupervised() {
  local i s left
  for ((i = 0; i < 50; i++)); do
    left=0
    while read -r s; do sv status "$s" >/dev/null 2>&1 && left=1; done < <(services)
    ((left)) || return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 4 s until every service given is down.
wait_down() {
  local i s up
  for ((i = 0; i < 80; i++)); do
    up=0
    for s in "$@"; do
      [[ $(sv status "$s" 2>/dev/null) == run:* ]] && up=1
    done
    ((up)) || return 0
    sleep 0.05
  done
  return 1
}

stop() {
  load
  local -a all
  mapfile -t all < <(services)
  # Services first (Firebird's own stop script kills a server that lingers),
  # then the supervisor, then each service's runsv.
  if ((${#all[@]})); then
    sv down "${all[@]}" >/dev/null 2>&1 || true
    wait_down "${all[@]}" || sv kill "${all[@]}" >/dev/null 2>&1 || true
  fi
  local pid
  if pid=$(supervisor_pid); then
    kill -TERM "$pid"
    while pid_alive "$pid"; do sleep 0.05; done
  fi
  ((${#all[@]})) && sv exit "${all[@]}" >/dev/null 2>&1 || true
  wait_unsupervised || echo "korvi-demo: a service supervisor did not end" >&2
  pid=$(cat "$demo/run/watch.pid" 2>/dev/null) || pid=
  if [[ -n $pid && $pid != "$$" ]] && pid_alive "$pid"; then kill "$pid" 2>/dev/null || true; fi
  rm -f "$demo/run/watch.pid" "$demo/run/runsvdir.pid"
}

status() {
  load
  local s
  while read -r s; do sv status "$s" 2>&1 || true; done < <(services)
}

# The program's environment as shell export lines.
env_lines() {
  load
  local key value
  while IFS='=' read -r key value; do
    [[ -n $key ]] && printf 'export %s=%q\n' "$key" "$value"
  done <"$demo/tresorio.env"
}

command=${1:-}
demo=${2:-}
[[ -n $command && -n $demo ]] || die "usage: korvi-demo.sh create|start|stop|status|env DIR [options]"
shift 2
case $command in
  create) create "$@" ;;
  start) start "$@" ;;
  stop) stop ;;
  status) status ;;
  env) env_lines ;;
  *) die "unknown command $command" ;;
esac
