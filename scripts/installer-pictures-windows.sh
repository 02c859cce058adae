#!/usr/bin/env bash
# Pictures of the installer's pages for docs/: the package made as
# scripts/package-windows.sh makes it, its installer run under Wine on a
# virtual X screen (Xvfb) in a Czech Wine prefix of its own, each page saved
# (xwd, made a PNG by scripts/windows/xwd2png.py) and left with Enter
# (xdotool), as a technician goes through them.
#   bash scripts/installer-pictures-windows.sh [OUT_DIR]   (default docs/)
# Writes installer-1-welcome.png ... installer-6-finish.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/docs}" && cd "${1:-$root/docs}" && pwd)
fail() { echo "installer-pictures: $*" >&2; exit 1; }
for tool in Xvfb xwd xdotool wine; do command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup-windows.sh)"; done

work=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-installer-pictures-XXXXXX")
xvfb=
cleanup() {
  WINEPREFIX=$work/prefix wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
bash "$root/scripts/package-windows.sh" "$work/dist" >/dev/null
setup=$(ls "$work"/dist/*-setup.exe)

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$work/display")
# A Czech Windows: the installer takes the user's language from the locale.
mkdir "$work/locale"
localedef -i cs_CZ -f UTF-8 "$work/locale/cs_CZ.UTF-8"
export LOCPATH=$work/locale LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8 2>/dev/null
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"
source "$root/scripts/wine-prefix.sh"
start_wine_prefix

wine "$setup" </dev/null >/dev/null 2>&1 &
window() { xdotool search --onlyvisible --name 'Tresorio pro Korvi' 2>/dev/null | tail -1; }
id=
for _ in $(seq 100); do id=$(window) && [ -n "$id" ] && break; sleep 0.2; done
[ -n "$id" ] || fail "the installer's window did not appear"
n=0
for page in welcome licence components folder progress finish; do
  n=$((n + 1))
  sleep 2  # the page drawn (and the progress page's files put in place)
  id=$(window)
  xwd -silent -id "$id" -out "$work/page.xwd"
  python3 "$root/scripts/windows/xwd2png.py" "$work/page.xwd" "$out/installer-$n-$page.png"
  echo "$out/installer-$n-$page.png"
  [ "$page" = finish ] && break
  xdotool windowfocus --sync "$id" key Return
done
