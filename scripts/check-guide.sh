#!/usr/bin/env bash
# The technician's guide (docs/navod.md) names only what exists: every
# picture it shows is in docs/, and every setting it names as
# `[Section] Key` is one the program reads or writes (a ReadIni…/WriteIni…
# call with that key, and the section's name, in src/).
#   bash scripts/check-guide.sh [ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
guide=$root/docs/navod.md
[ -f "$guide" ] || { echo "check-guide: $guide is missing"; exit 1; }
bad=0
pictures=$(grep -o '!\[[^]]*\]([^)]*)' "$guide" | sed 's/.*(\(.*\))/\1/' || true)
[ -n "$pictures" ] || { echo "check-guide: the guide shows no picture"; bad=1; }
for p in $pictures; do
  [ -f "$root/docs/$p" ] || { echo "check-guide: the picture $p is not in docs/"; bad=1; }
done
settings=$(grep -o '`\[[A-Za-z]*\] [A-Za-z0-9]*`' "$guide" | tr -d '`' | sort -u || true)
[ -n "$settings" ] || { echo "check-guide: the guide names no setting"; bad=1; }
while read -r section key; do
  [ -n "$section" ] || continue
  section=${section#[}; section=${section%]}
  grep -rqF "\"$section\"" "$root/src" || { echo "check-guide: no section [$section] in the program"; bad=1; }
  grep -rhF "\"$key\"" "$root/src" | grep -q 'ReadIni\|WriteIni' ||
    { echo "check-guide: the program reads no setting $key ([$section])"; bad=1; }
done <<<"$settings"
((bad == 0)) && echo "check-guide: $(wc -w <<<"$pictures") pictures and $(wc -l <<<"$settings") settings of the guide exist"
exit "$bad"
