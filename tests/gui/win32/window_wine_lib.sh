# Sourced by the window's tests and scripts/window-picture-windows.sh:
# tresorio.exe's window under Wine on a virtual X screen, in a Wine prefix of
# its own, driven by window_driver.exe through window messages, on one of two
# installations in that prefix (each points the uninstall entry at itself):
#   small_installation  the smallest installation discovery accepts (the
#                       uninstall entry, korvi.ini, a data folder), no services
#   demo_installation   the Korvi demo installation (korvi-demo-windows.sh):
#                       the product's services running in Wine's service
#                       manager, Firebird handing work to Debian's server
#   window_setup WINE TRESORIO.EXE WINDOW_DRIVER.EXE   sets up; cleaned up at exit
#   start_window STYLE / drive STEPS... / stop_window
fail() { echo "FAILED: $*"; exit 1; }
window_lib_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)

window_setup() {
  wine=$1 exe=$2 driver=$3
  work=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-window-XXXXXX")
  export WINEPREFIX=$work/prefix WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"
  xvfb_pid=
  trap window_cleanup EXIT
  # A virtual screen on a free display number.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=:$(head -1 "$work/display")
  source "$window_lib_root/scripts/wine-prefix.sh"
  start_wine_prefix "$wine"

  mkdir -p "$work/user"
  TRESORIO_USER_DATA_DIR=$(winepath -w "$work/user")
  export TRESORIO_USER_DATA_DIR
  backups=$work/user/Backup
  demo=
}

point_uninstall_entry() {  # PROGRAM_FOLDER
  "$wine" reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{5A3C19E2-77D4-4B0A-9E61-0C2F8B4D6A13}_is1' \
    /v InstallLocation /d "$(winepath -w "$1")" /reg:32 /f >/dev/null 2>&1
}

small_installation() {
  inst=$work/inst
  mkdir -p "$inst/Data/Doklady"
  printf '[Korvi]\r\nUserDataDirectory=Data\r\n' >"$inst/korvi.ini"
  printf 'program\n' >"$inst/korvi.exe"
  printf 'doklad 1\n' >"$inst/Data/Doklady/1.txt"
  point_uninstall_entry "$inst"
}

# The demo generator on this prefix's installation $demo, from the build
# folder that holds tresorio.exe (its helper programs are there).
korvi() { "${korvi_demo[@]}" "$1" "$demo" "${@:2}"; }

# Made and started; a Firebird port nothing listens on.
demo_installation() {
  local port=$((24000 + $$ % 1000))
  while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  demo=$work/demo
  korvi_demo=(env WINE="$wine" TRESORIO_WINDOWS_BUILD_DIR="${TRESORIO_WINDOWS_BUILD_DIR:-$(cd "$(dirname "$exe")/.." && pwd)}"
              bash "$window_lib_root/scripts/demo/korvi-demo-windows.sh")
  korvi make --port "$port" >"$work/demo-make.log" 2>&1 || { cat "$work/demo-make.log"; fail "the demo installation"; }
  korvi start >/dev/null || fail "the demo installation's services did not start"
  inst=$demo/Korvi
}

# The services stopped and deleted, the folder gone: a window started later
# finds neither.
demo_remove() {
  korvi remove >/dev/null 2>&1 || fail "the demo installation could not be removed"
  demo=
}

window_cleanup() {
  # The demo's services stopped, then any Firebird server of it that outlived
  # its service (Wine's server ended first), as the end-to-end table does.
  [ -n "${demo:-}" ] && { timeout 60 "${korvi_demo[@]}" stop "$demo" >/dev/null 2>&1 || true; }
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${demo:-}" ] && { korvi end-servers >/dev/null 2>&1 || true; }
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

# Further [General] lines of the settings ini, CRLF-ended ("GBAKBefore=1\r\n").
window_settings=
start_window() {  # style [arguments of the program]
  printf '[General]\r\nTheme=%s\r\n%b' "$1" "$window_settings" >"$work/user/Tresorio.ini"
  TRESORIO_INI_FILE=$(winepath -w "$work/user/Tresorio.ini")
  export TRESORIO_INI_FILE
  "$wine" "$exe" "${@:2}" </dev/null >"$work/window.out" 2>&1 &
  window_pid=$!
}

drive() { "$wine" "$driver" "$@" </dev/null; }

stop_window() {
  drive wait-window 30 close wait-gone 30 || fail "the window did not close"
  wait "$window_pid" || true
}
