#!/usr/bin/env bash
# Stand-in of the product's Firebird service installer (instsvc), copied into
# each Firebird folder of a demo installation. It carries out the four command
# lines the switch of the Firebird instance uses, on the runit service folders
# of $TRESORIO_SERVICE_DIR:
#
#   instsvc stop -n NAME                                   stops FirebirdServerNAME
#   instsvc remove -z -n NAME                              removes it (see below)
#   instsvc install -auto [-superserver] -guardian -z -n NAME
#                                                          installs it from this folder
#   instsvc start -n NAME                                  starts it and waits until it runs
#
# runsvdir notices a new service folder only every 5 s, so "remove" keeps the
# folder and its supervisor, stopped and marked down, and "install" swaps the
# run script to this folder's firebird; a missing folder is made. The
# guardian service FirebirdGuardianNAME follows the server. Exit code 0 when
# done, 1 on failure (with the reason on stderr).
set -u
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "instsvc: $*" >&2; exit 1; }

action=${1:-}
shift || true
name=
while (($#)); do
  case $1 in
    -n) name=${2:-}; shift 2 || fail "-n needs a name" ;;
    -auto | -superserver | -guardian | -z | -classic | -demand) shift ;;
    *) fail "unknown option $1" ;;
  esac
done
[[ -n $name && $name != */* && $name != .* ]] || fail "no valid instance name (-n NAME)"
dir=${TRESORIO_SERVICE_DIR:-}
[[ -d $dir ]] || fail "no service folder (TRESORIO_SERVICE_DIR)"
server=$dir/FirebirdServer$name
guardian=$dir/FirebirdGuardian$name

supervised() { sv status "$1" >/dev/null 2>&1; }
# Waits up to 4.5 s for runsv to take a (new) service folder over.
wait_supervised() {
  local i
  for ((i = 0; i < 45; i++)); do
    supervised "$1" && return 0
    sleep 0.1
  done
  return 1
}
down() {
  [[ -d $1 ]] || return 0
  supervised "$1" || return 0
  sv -w 4 down "$1" >/dev/null || fail "$(basename "$1") did not stop"
}

case $action in
  stop)
    [[ -d $server ]] || fail "service FirebirdServer$name is not installed"
    down "$server"
    down "$guardian"
    ;;
  remove)
    down "$server"
    down "$guardian"
    for s in "$server" "$guardian"; do [[ -d $s ]] && : >"$s/down"; done
    ;;
  install)
    [[ -x $here/firebird ]] || fail "$here/firebird is missing"
    mkdir -p "$server/control" "$guardian" || fail "cannot make the service folders"
    for s in "$server" "$guardian"; do : >"$s/down"; done
    printf '#!/bin/sh\nexec >>%q 2>&1\nexec %q\n' "$server/firebird.out" "$here/firebird" >"$server/run.new"
    chmod 755 "$server/run.new" && mv "$server/run.new" "$server/run" || fail "cannot write $server/run"
    # Debian's server does not always end on SIGTERM: the stop gives it a
    # second, then kills it, so the service is down within the 2 s callers allow.
    cat >"$server/control/t" <<'EOF'
#!/bin/sh
pid=$(cat supervise/pid 2>/dev/null) || exit 0
[ -n "$pid" ] || exit 0
kill -TERM "$pid" 2>/dev/null || exit 0
for i in 1 2 3 4 5 6 7 8 9 10; do
  kill -0 "$pid" 2>/dev/null || exit 0
  sleep 0.1
done
kill -KILL "$pid" 2>/dev/null
exit 0
EOF
    chmod 755 "$server/control/t"
    printf '#!/bin/sh\nexec sleep 2147483647\n' >"$guardian/run"
    chmod 755 "$guardian/run"
    ;;
  start)
    [[ -d $server ]] || fail "service FirebirdServer$name is not installed"
    for s in "$server" "$guardian"; do
      wait_supervised "$s" || fail "$(basename "$s") is not supervised"
      sv -w 4 up "$s" >/dev/null || fail "$(basename "$s") did not start"
      rm -f "$s/down"
    done
    ;;
  *) fail "usage: instsvc stop|remove|install|start -n NAME" ;;
esac
exit 0
