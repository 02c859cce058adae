#!/usr/bin/env bash
# Stand-in of the product's database server (the service KorviServerSvc) of a
# demo installation, run by runit:  korvi-server-svc.sh DEMO_CONF
#
# While it runs it
# - keeps HKEY_LOCAL_MACHINE\SOFTWARE\Olvemark\Korvi\KServerSvc "LoggedClients"
#   (the clients of the demo's settings, written at start, deleted at stop);
# - carries out the logout command: when ...\KServerSvc\Commands "Command" is
#   LOGOUTCLIENTS it removes the clients containing "ORM_" (every client when
#   "CommandData" is 1) and deletes "Command";
# - holds a connection to the demo database, as the real server does, made
#   again when it breaks.
# It stops within a fraction of a second of SIGTERM.
set -u
conf=${1:?usage: korvi-server-svc.sh DEMO_CONF}
# shellcheck source=/dev/null
. "$conf"
export TRESORIO_REGISTRY_DIR=$DEMO_DIR/registry
key='HKEY_LOCAL_MACHINE\SOFTWARE\Olvemark\Korvi\KServerSvc'
work=$(mktemp -d "$DEMO_DIR/run/kserver.XXXXXX")
log=$PROGRAM_DIR/log/KServerSvc.log

note() { printf '%s %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$*" >>"$log"; }

# A .reg text value: backslashes and double quotes escaped.
reg_text() { local v=${1//\\/\\\\}; printf '"%s"' "${v//\"/\\\"}"; }

# Applies the value lines given (already in .reg form) to a key.
reg_apply() {
  local sub=$1
  shift
  { printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n' "$key$sub"
    printf '%s\r\n' "$@"; } >"$work/in.reg"
  "$REGEDIT" /s "$work/in.reg" || note "registry write failed"
}

# The value NAME of an exported key (UTF-16 .reg text on stdin), unescaped.
reg_value() {
  local line
  line=$(iconv -f UTF-16 -t UTF-8 | tr -d '\r' | grep -i -m1 "^\"$1\"=\"") || return 1
  line=${line#*=\"}
  line=${line%\"}
  line=${line//\\\"/\"}
  printf '%s' "${line//\\\\/\\}"
}

clients=$CLIENTS
set_clients() {
  clients=$1
  reg_apply "" "\"LoggedClients\"=$(reg_text "$clients")"
}

# Reads the command key; carries out LOGOUTCLIENTS.
poll_command() {
  "$REGEDIT" /s /e "$work/cmd.reg" "$key\\Commands" 2>/dev/null || return 0
  local command data kept=() c
  command=$(reg_value Command <"$work/cmd.reg") || return 0
  [[ ${command^^} == LOGOUTCLIENTS ]] || return 0
  data=$(reg_value CommandData <"$work/cmd.reg") || data=
  IFS=, read -r -a list <<<"$clients"
  for c in "${list[@]}"; do
    [[ -z $c ]] && continue
    [[ $data == 1 || $c == *ORM_* ]] && continue
    kept+=("$c")
  done
  local joined
  joined=$(IFS=,; printf '%s' "${kept[*]}")
  note "LOGOUTCLIENTS ($data): $clients -> $joined"
  set_clients "$joined"
  reg_apply "\\Commands" '"Command"=-'
}

db_pid=
db_next_try=0
db_checked=0
# Sends a query and waits for its answer; false when the connection is gone.
db_ping() {
  local line
  printf "select 'KORVI-CONNECTED' from rdb\$database;\n" >&"${DB[1]}" 2>/dev/null || return 1
  while IFS= read -r -t 2 -u "${DB[0]}" line; do
    [[ $line == *KORVI-CONNECTED* ]] && return 0
    [[ $line == *"Statement failed"* ]] && return 1
  done
  return 1
}
db_close() {
  [[ -n $db_pid ]] || return 0
  local w=${DB[1]:-} r=${DB[0]:-}
  [[ -n $w ]] && exec {w}>&-
  [[ -n $r ]] && exec {r}<&-
  kill "$db_pid" 2>/dev/null
  wait "$db_pid" 2>/dev/null
  db_pid=
}
# Keeps the connection: made when there is none (every 2 s at most), checked
# every 5 s.
db_keep() {
  local now=$SECONDS
  if [[ -n $db_pid ]] && ((now >= db_checked + 5)); then
    if kill -0 "$db_pid" 2>/dev/null && db_ping; then
      db_checked=$now
    else
      note "database connection lost"
      db_close
    fi
  fi
  [[ -n $db_pid ]] && return 0
  ((now >= db_next_try)) || return 0
  db_next_try=$((now + 2))
  coproc DB { ISC_USER=$FB_USER ISC_PASSWORD=$FB_PASSWORD exec /usr/bin/isql-fb -q -ch UTF8 \
                "127.0.0.1/$FB_PORT:$DB_FILE" 2>&1; }
  db_pid=$DB_PID
  if db_ping; then
    note "connected to $DB_FILE"
    db_checked=$now
  else
    db_close
  fi
}

stopping=0
trap 'stopping=1' TERM INT HUP
note "start, clients $CLIENTS"
set_clients "$CLIENTS"
while ((!stopping)); do
  poll_command
  ((stopping)) && break
  db_keep
  sleep 0.2
done
db_close
reg_apply "" '"LoggedClients"=-'
note "stop"
rm -rf "$work"
