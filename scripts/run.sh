#!/usr/bin/env bash
# Sets up the machine, builds the program and runs the main job on the demo
# Korvi installation: makes the installation on the first run (in
# $TRESORIO_DEMO_DIR, else the user's data folder), starts its services, runs
# the job with the program's folders inside the demo, shows what it did and
# stops the services again. Nothing outside the demo folder is touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build=${TRESORIO_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tresorio-cli tresorio-regedit demo-password
cli=$build/bin/tresorio-cli

source "$root/scripts/demo/demo-up.sh"
bash "$generator" status "$demo"

# The main job: a backup of the demo into its backup folder, then what it holds.
backup=$demo/Zalohy/ukazka_$(date +%Y%m%d_%H%M%S).7z
main_job=("$cli" /backup "/filename:$backup")
echo "== ${main_job[*]}"
status=0
"${main_job[@]}" 2>"$TMPDIR/main-job.err" || status=$?
cat "$TMPDIR/main-job.err" >&2
echo "== Konec, kód $status"
if [[ -f $backup ]]; then
  echo "== Obsah zálohy $backup"
  7zz l "$backup" | sed -n '/^   Date/,$p'
  inner=$TMPDIR/backup-contents
  rm -rf "$inner" && mkdir -p "$inner"
  7zz x -y -o"$inner" "$backup" >/dev/null
  for part in KorviBin.7z KorviData.7z; do
    echo "== Obsah $part"
    7zz l "$inner/$part" | sed -n '/^   Date/,$p'
  done
  rm -rf "$inner"
fi
exit "$status"
