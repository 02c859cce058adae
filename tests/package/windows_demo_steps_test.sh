#!/usr/bin/env bash
# The steps of docs/windows.md for the Windows demo, run as they are written
# there: the block under "The Korvi demo installation under Wine", in a home
# folder of its own, from a folder where its relative names (scripts/,
# build-windows/) lead to this checkout and this build. Every service of the
# demo must run until the backup stops it: the backup's lines name each one
# stopped and started again in order, and afterwards the services the
# program starts again run.
#   windows_demo_steps_test.sh ROOT BUILD_DIR
set -euo pipefail
root=$1 build=$2
fail() { echo "FAILED: $*"; exit 1; }
source "$root/tests/cli/korvi_backup_lines.sh"

doc=$root/docs/windows.md
steps=$(awk '/^## The Korvi demo installation under Wine/ { inside = 1; next }
             inside && /^```sh/ { block = 1; next }
             block && /^```/ { exit }
             block { print }' "$doc")
[ -n "$steps" ] || fail "no sh block under \"The Korvi demo installation under Wine\" in $doc"
# The persistent Wine server, before the first step that runs a program in the prefix.
first_server=$(grep -n '^wineserver -p' <<<"$steps" | head -1 | cut -d: -f1) || true
first_run=$(grep -n 'korvi-demo-windows.sh\|^wine ' <<<"$steps" | head -1 | cut -d: -f1) || true
[ -n "$first_server" ] && [ -n "$first_run" ] && ((first_server < first_run)) ||
  fail "the steps start no persistent Wine server before the demo"
work=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-demo-steps-XXXXXX")
home=$work/home checkout=$work/checkout
mkdir "$home" "$checkout"
ln -s "$root/scripts" "$checkout/scripts"
ln -s "$build" "$checkout/build-windows"
cleanup() {
  # What the steps left when they stopped half way: the demo's services and
  # servers, then the prefix's Wine server.
  local demo=$home/korvi-win
  export WINEPREFIX=$home/.wine-korvi TRESORIO_WINDOWS_BUILD_DIR=$build
  if [ -d "$demo" ]; then
    bash "$root/scripts/demo/korvi-demo-windows.sh" remove "$demo" >/dev/null 2>&1 || true
    bash "$root/scripts/demo/korvi-demo-windows.sh" end-servers "$demo" >/dev/null 2>&1 || true
  fi
  [ -d "$WINEPREFIX" ] && wineserver -k >/dev/null 2>&1 || true
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
printf '%s\n' "$steps" >"$work/steps.sh"

echo "== the steps"
# Into a file, not a pipe: Wine's services keep the first program's streams
# for as long as the server lives.
(cd "$checkout" && HOME=$home bash -e "$work/steps.sh") >"$work/steps.out" 2>&1 </dev/null ||
  { cat "$work/steps.out"; fail "a step failed"; }
file_lines_in_order "$work/steps.out" "${korvi_backup_lines[@]}" ||
  { cat "$work/steps.out"; fail "the backup did not stop and start every service in order"; }
for service in "${korvi_restarted_services[@]}"; do
  grep -qx "$service RUNNING" <(tr -d '\r' <"$work/steps.out") ||
    { cat "$work/steps.out"; fail "$service does not run after the backup"; }
done
[ ! -e "$home/korvi-win" ] || fail "the last step left the demo's folder"
echo "the Windows demo's steps run as written, every service stopped and started by the backup"
