#!/usr/bin/env bash
# scripts/check-guide.sh fails on a copy of the guide that shows a picture
# docs/ lacks, and on one that names a setting the program does not read.
#   guide_check_planted_test.sh ROOT
set -euo pipefail
root=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-guide-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
plant() {  # NAME SED-EXPRESSION WANTED-COMPLAINT
  local copy=$work/$1
  mkdir -p "$copy"
  cp -r "$root/docs" "$copy/docs"
  ln -s "$root/src" "$copy/src"
  sed -i "$2" "$copy/docs/navod.md"
  cmp -s "$root/docs/navod.md" "$copy/docs/navod.md" && fail "$1: nothing planted"
  local out
  if out=$(bash "$root/scripts/check-guide.sh" "$copy" 2>&1); then fail "$1: the check passed: $out"; fi
  grep -qF "$3" <<<"$out" || fail "$1: the check did not say \"$3\": $out"
  echo "$1: $out"
}
plant picture 's/(installer-1-welcome\.png)/(installer-0-missing.png)/' "installer-0-missing.png is not in docs/"
plant setting 's/`\[General\] GBAKBefore`/`[General] GBAKAfter`/' "reads no setting GBAKAfter"
plant section 's/`\[IncludeExt\] LOG`/`[IncludeExtra] LOG`/' "no section [IncludeExtra]"
bash "$root/scripts/check-guide.sh" "$root" >/dev/null || fail "the guide itself does not pass"
echo "the guide's check finds a missing picture, an unknown setting and an unknown section"
