# Sourced by the window's tests and scripts/window-picture-windows.sh:
# tresorio.exe's window under Wine on a virtual X screen, in a Wine prefix of
# its own, on the smallest installation discovery accepts (the uninstall
# entry in the prefix's registry, korvi.ini, a data folder), driven by
# window_driver.exe through window messages.
#   window_setup WINE TRESORIO.EXE WINDOW_DRIVER.EXE   sets up; cleaned up at exit
#   start_window STYLE / drive STEPS... / stop_window
fail() { echo "FAILED: $*"; exit 1; }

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
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1

  inst=$work/inst
  mkdir -p "$inst/Data/Doklady" "$work/user"
  printf '[Korvi]\r\nUserDataDirectory=Data\r\n' >"$inst/korvi.ini"
  printf 'program\n' >"$inst/korvi.exe"
  printf 'doklad 1\n' >"$inst/Data/Doklady/1.txt"
  "$wine" reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{5A3C19E2-77D4-4B0A-9E61-0C2F8B4D6A13}_is1' \
    /v InstallLocation /d "$(winepath -w "$inst")" /reg:32 /f >/dev/null 2>&1
  TRESORIO_USER_DATA_DIR=$(winepath -w "$work/user")
  export TRESORIO_USER_DATA_DIR
  backups=$work/user/Backup
}

window_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

start_window() {  # style [arguments of the program]
  printf '[General]\r\nTheme=%s\r\n' "$1" >"$work/user/Tresorio.ini"
  TRESORIO_INI_FILE=$(winepath -w "$work/user/Tresorio.ini")
  export TRESORIO_INI_FILE
  "$wine" "$exe" "${@:2}" </dev/null >"$work/window.out" 2>&1 &
  window_pid=$!
}

drive() { "$wine" "$driver" "$@" </dev/null; }

# The entries a program wrote to the event log, one "TYPE MESSAGE TEXT" line
# each (TYPE 0004 information, 0002 warning, 0001 error), from its
# output under WINEDEBUG=-all,+eventlog,fixme+advapi: Wine keeps no event
# log, it prints each ReportEventW call, its type and message number on one
# line and its text (escaped, cut after about 290 characters) on the next.
event_entries() {  # OUTPUT_FILE
  perl -CO -ne '
    if (/fixme:advapi:ReportEventW \([^,]*,0x(\w+),0x\w+,0x(\w+),/) { ($type, $id) = ($1, $2); next }
    next unless /:eventlog:ReportEventW L"(.*)"(?:\.\.\.)?\r?$/;
    (my $text = $1) =~ s/\\([0-9a-f]{4})|\\(.)/defined $1 ? chr(hex $1) : $2/ge;
    print "$type $id $text\n";' "$1"
}

stop_window() {
  drive wait-window 30 close wait-gone 30 || fail "the window did not close"
  wait "$window_pid" || true
}
