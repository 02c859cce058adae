#!/usr/bin/env bash
# Makes and runs a Korvi installation on Windows, inside a Wine prefix: for
# the demo and the end-to-end tests of the Windows build.
#
#   korvi-demo-windows.sh make DIR [--version A.B.C.D] [--clients LIST]
#                         [--port N] [--firebird 30|bin] [--size-mb N]
#   korvi-demo-windows.sh start DIR    starts the services, in the product's order,
#                                      and waits until they all run
#   korvi-demo-windows.sh stop DIR     stops them, in the reverse order, and waits
#   korvi-demo-windows.sh status DIR   one "NAME STATE" line per service
#   korvi-demo-windows.sh remove DIR   stops and deletes the services, then DIR
#   korvi-demo-windows.sh end-servers DIR
#                                      ends the Linux Firebird servers of DIR that
#                                      outlived their service (Wine's server ended)
#   korvi-demo-windows.sh env DIR      export lines of tresorio-cli.exe's environment
#
# The prefix is $WINEPREFIX (made by the caller), Wine's loader $WINE (default
# wine), the Windows build folder $TRESORIO_WINDOWS_BUILD_DIR (default
# build-windows of this checkout; it holds demo-password.exe and the helper
# programs below).
#
# make writes, in DIR (a folder whose Windows path Z:\... has no blank):
#   the program and data folders, the Firebird database and demo.conf, as
#     korvi-demo.sh makes them on Linux (--system windows);
#   in each Firebird folder (Firebird\30, Firebird\bin): firebird.exe, the
#     instance service that starts and stops Debian's server on the folder's
#     port; gbak.exe, gfix.exe, isql.exe, gstat.exe, which hand their work on
#     to Debian's tools (a Firebird 3 version resource); instsvc.exe, which
#     installs, removes, starts and stops the instance service in the SCM;
#   the uninstall entry and the product's keys in the registry's 32-bit view,
#     the user's keys under HKEY_CURRENT_USER;
#   the product's services as Windows services: services\test_service.exe
#     (outside the program folder, so the backup leaves it alone) runs the
#     database server stand-in (LoggedClients, LOGOUTCLIENTS) and the idle
#     services; FirebirdServerKorviInstance installed by instsvc.exe;
#   tresorio\ (tresorio-cli's settings, log and backups), tmp\.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
wine=${WINE:-wine}
build=${TRESORIO_WINDOWS_BUILD_DIR:-$root/build-windows}
uninstall_key='HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\{5A3C19E2-77D4-4B0A-9E61-0C2F8B4D6A13}_is1'
product_key='HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Olvemark\Korvi'
user_key='HKEY_CURRENT_USER\SOFTWARE\Olvemark\Korvi'

# shellcheck source=demo-lib.sh
. "$here/demo-lib.sh"

die() { echo "korvi-demo-windows: $*" >&2; exit 1; }
winpath() { command winepath -w "$1" 2>/dev/null; }
# Runs a Windows program quietly; its output on failure.
run() { local out; out=$("$wine" "$@" </dev/null 2>&1) || { printf '%s\n' "$out" >&2; return 1; }; }

# --- make ----------------------------------------------------------------------

make_registry() {
  local reg=$demo/run/registry.reg win_prog win_data
  win_prog=$(winpath "$PROGRAM_DIR") win_data=$(winpath "$DATA_DIR")
  {
    printf 'Windows Registry Editor Version 5.00\n\n'
    printf '[%s]\n"InstallLocation"=%s\n"DisplayName"=%s\n"DisplayVersion"=%s\n"Publisher"="Olvemark s.r.o."\n' \
      "$uninstall_key" "$(reg_text "$win_prog\\")" "$(reg_text "Korvi $VERSION")" "$(reg_text "$VERSION")"
    printf '"UninstallString"=%s\n"EstimatedSize"=dword:0001e240\n\n' "$(reg_text "\"$win_prog\\unins000.exe\"")"
    printf '[%s]\n"InstallDir"=%s\n"Version"=%s\n"DataDir"=%s\n\n' \
      "$product_key" "$(reg_text "$win_prog")" "$(reg_text "$VERSION")" "$(reg_text "$win_data")"
    printf '[%s\\KServerSvc]\n"Port"=dword:000058b4\n\n[%s\\KServerSvc\\Commands]\n\n' "$product_key" "$product_key"
    printf '[%s]\n"Jazyk"="cs-CZ"\n"PosledniUzivatel"="Alžběta Dvořáková"\n\n' "$user_key"
    printf '[%s\\Pokladna]\n"Tiskarna"="EPSON TM-T20II"\n"Zasuvka"=dword:00000001\n' "$user_key"
  } | sed 's/$/\r/' | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$reg"
  run regedit /s "$(winpath "$reg")" || die "registry import failed"
  rm -f "$reg"
}

# The product's services besides Firebird, in the order they are started.
product_services() {
  echo KorviServerSvc
  echo KorviPrnServerSvc
  if version_ge "$VERSION" 2.0.3.0; then
    local c
    IFS=, read -r -a list <<<"$CLIENTS"
    for c in "${list[@]}"; do [[ $c =~ ^ORM_[0-9]+$ ]] && echo "KorviOrmClientSvc_$c"; done
  else
    echo KorviOrmClientSvc
  fi
  echo KorviNetService
}

make_services() {
  local exe name
  exe=$(winpath "$demo/services/test_service.exe")
  # One sc a service, not one batch file: cmd reads a batch file in the OEM
  # code page, and a folder with a Czech name would reach sc as another name.
  while read -r name; do
    if [[ $name == KorviServerSvc ]]; then
      run sc create "$name" binPath= "$exe korvi-server $CLIENTS" start= demand
    else
      run sc create "$name" binPath= "$exe normal" start= demand
    fi || die "the service $name could not be registered"
  done < <(product_services)
  local -a install=(install -auto -guardian -z -n KorviInstance)
  [[ $FIREBIRD_FOLDER == bin ]] && install=(install -auto -superserver -guardian -z -n KorviInstance)
  run "$PROGRAM_DIR/Firebird/$FIREBIRD_FOLDER/instsvc.exe" "${install[@]}" || die "instsvc could not install Firebird"
}

make_tools() {
  local fb tool
  for fb in 30 bin; do
    cp "$build/tests/helpers/test_service.exe" "$PROGRAM_DIR/Firebird/$fb/firebird.exe"
    cp "$build/tests/helpers/instsvc.exe" "$PROGRAM_DIR/Firebird/$fb/instsvc.exe"
    for tool in gbak gfix isql gstat; do
      cp "$build/tests/helpers/firebird_tool_handover.exe" "$PROGRAM_DIR/Firebird/$fb/$tool.exe"
    done
  done
  mkdir -p "$demo/services"
  cp "$build/tests/helpers/test_service.exe" "$demo/services/"
}

make_installation() {
  local -a pass=() port=
  firebird=
  while (($#)); do
    case $1 in
      --version | --clients | --size-mb) pass+=("$1" "$2") ;;
      --port) port=$2 ;;
      --firebird) firebird=$2; pass+=("$1" "$2") ;;
      *) die "unknown option $1" ;;
    esac
    shift 2 || die "$1 needs a value"
  done
  # Without --port the first free one from the demo's 22705 up, so the
  # Windows demo runs beside a Linux demo (or another Windows one).
  if [[ -z ${port:-} ]]; then
    port=22705
    while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
    echo "korvi-demo-windows: Firebird's port $port" >&2
  fi
  pass+=(--port "$port")
  [[ -n ${WINEPREFIX:-} && -d $WINEPREFIX ]] || die "no Wine prefix (WINEPREFIX)"
  local f
  for f in bin/demo-password.exe tests/helpers/test_service.exe tests/helpers/instsvc.exe \
           tests/helpers/firebird_tool_handover.exe; do
    [[ -f $build/$f ]] || die "$build/$f is missing (build the Windows build first)"
  done
  mkdir -p "$demo"
  demo=$(cd "$demo" && pwd)
  [[ $(winpath "$demo") != *" "* ]] || die "the Windows path of $demo has a blank"
  # The program's password encoder under Wine, as korvi-demo.sh runs it.
  local tool=$demo/.password-tool
  printf '#!/bin/sh\nexec %q %q --ini "$(winepath -w "$2")"\n' "$wine" "$build/bin/demo-password.exe" >"$tool"
  chmod 755 "$tool"
  bash "$here/korvi-demo.sh" create "$demo" --system windows --password-tool "$tool" "${pass[@]}"
  # The Linux installation's environment and registry folder have no use here.
  rm -rf "$tool" "$demo/tresorio.env" "$demo/registry"
  load
  if [[ -z $firebird ]]; then
    if version_ge "$VERSION" 5.0.0.0; then firebird=30; else firebird=bin; fi
  fi
  printf 'FIREBIRD_FOLDER=%q\n' "$firebird" >>"$demo/demo.conf"
  FIREBIRD_FOLDER=$firebird
  make_tools
  make_registry
  make_services
  mkdir -p "$demo/tresorio/log" "$demo/tmp"
}

# --- start, stop -----------------------------------------------------------------

load() {
  [[ -f $demo/demo.conf ]] || die "$demo holds no installation"
  demo=$(cd "$demo" && pwd)
  # shellcheck source=/dev/null
  . "$demo/demo.conf"
}

all_services() { echo FirebirdServerKorviInstance; product_services; }

# Sends "sc VERB NAME" for each name given, in one batch (sc does not wait).
sc_each() {
  local verb=$1 cmd=$demo/run/sc.cmd name
  shift
  for name in "$@"; do printf 'sc %s %s\r\n' "$verb" "$name"; done >"$cmd"
  "$wine" cmd /c "$(winpath "$cmd")" </dev/null >/dev/null 2>&1 || true
  rm -f "$cmd"
}

# Waits up to $2 half seconds until no service is in a state other than $1
# (a stop also accepts the services that do not exist).
wait_states() {
  local want=$1 tries=$2 i s state left
  for ((i = 0; i < tries; i++)); do
    left=
    while read -r s state; do
      [[ $state == "$want" || ($want == STOPPED && $state == MISSING) ]] || left+=" $s:$state"
    done < <(status)
    [[ -z $left ]] && return 0
    sleep 0.5
  done
  echo "korvi-demo-windows:$left" >&2
  return 1
}

start() {
  load
  local -a names
  mapfile -t names < <(all_services)
  sc_each start "${names[@]}"
  wait_states RUNNING 60 || die "the services did not all start"
}

# Stops the services in the reverse order; one that hangs is left pending.
stop() {
  load
  local -a names
  mapfile -t names < <(all_services | tac)
  sc_each stop "${names[@]}"
  wait_states STOPPED 30 || true
  end_left_servers
}

end_left_servers() {
  load
  # A Firebird server the service left behind (its process ended without STOP,
  # or Wine's server was ended first): a server with a Firebird folder of this
  # installation as its root.
  local proc pid
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    [[ $(readlink "$proc/exe" 2>/dev/null) == /usr/sbin/firebird ]] || continue
    tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qxF -e "FIREBIRD=$PROGRAM_DIR/Firebird/30" \
      -e "FIREBIRD=$PROGRAM_DIR/Firebird/bin" || continue
    kill "$pid" 2>/dev/null && sleep 1 && kill -9 "$pid" 2>/dev/null
  done
  find "$WINEPREFIX/drive_c/users" -name "korvi-firebird-$FB_PORT.pid" -delete 2>/dev/null
  return 0
}

# "NAME STATE" per service, STATE as sc prints it (RUNNING, STOPPED, ...) or MISSING.
status() {
  load
  local cmd=$demo/run/status.cmd name
  for name in $(all_services); do printf 'echo ==%s\r\nsc query %s\r\n' "$name" "$name"; done >"$cmd"
  "$wine" cmd /c "$(winpath "$cmd")" </dev/null 2>/dev/null | tr -d '\r' | awk '
    /^==/ { if (name != "") print name, state; name = substr($0, 3); state = "MISSING" }
    /STATE/ { state = $NF }
    END { if (name != "") print name, state }'
  rm -f "$cmd"
}

remove() {
  load
  stop
  local cmd=$demo/run/delete.cmd name
  for name in $(all_services); do printf 'sc delete %s\r\n' "$name"; done >"$cmd"
  "$wine" cmd /c "$(winpath "$cmd")" </dev/null >/dev/null 2>&1 || true
  rm -rf "$demo"
}

# tresorio-cli.exe's environment (Windows paths) as shell export lines.
env_lines() {
  load
  printf 'export TRESORIO_USER_DATA_DIR=%q\n' "$(winpath "$demo/tresorio")"
  printf 'export TRESORIO_INI_FILE=%q\n' "$(winpath "$demo/tresorio/tresorio.ini")"
  printf 'export TRESORIO_LOG_DIR=%q\n' "$(winpath "$demo/tresorio/log")"
}

command=${1:-}
demo=${2:-}
[[ -n $command && -n $demo ]] || die "usage: korvi-demo-windows.sh make|start|stop|status|remove|env|end-servers DIR [options]"
shift 2
case $command in
  make) make_installation "$@" ;;
  start) start ;;
  stop) stop ;;
  end-servers) end_left_servers ;;
  status) status ;;
  remove) remove ;;
  env) env_lines ;;
  *) die "unknown command $command" ;;
esac
