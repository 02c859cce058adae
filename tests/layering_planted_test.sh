#!/usr/bin/env bash
# The layering check fails on each forbidden use planted outside src/platform
# and lets the same line pass inside it.
set -u
repo=${1:?repository root}
work=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-layering-XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0

plant() {  # kind, folder, line -> output of the check, its exit code in $rc
  rm -rf "$work/src" && cp -r "$repo/src" "$work/src" && mkdir -p "$work/scripts"
  cp "$repo/scripts/check-layering.sh" "$work/scripts/"
  printf '%s\n' "$3" > "$work/src/$2/planted_example.cpp"
  out=$(bash "$work/scripts/check-layering.sh" "$work" 2>&1); rc=$?
}

while IFS='|' read -r kind line; do
  [ -z "$kind" ] && continue
  plant "$kind" framework "$line"
  if [ $rc -eq 0 ] || ! grep -q "$kind" <<<"$out"; then
    echo "not caught outside src/platform: $kind ($line)"; status=1
  fi
  plant "$kind" platform/posix "$line"
  if [ $rc -ne 0 ]; then echo "refused inside src/platform: $kind: $out"; status=1; fi
done <<'CASES'
fopen|FILE* f = std::fopen(name.c_str(), "rb");
filesystem|#include <filesystem>
getenv|const char* v = std::getenv("HOME");
cxxabi|#include <cxxabi.h>
system-paths|const char* kSfx = "/usr/lib/p7zip/7zCon.sfx";
mode-bits|int m = S_IRUSR;
slash-absolute|bool absolute = path[0] == '/';
OS calls|#include <unistd.h>
CASES
[ $status -eq 0 ] && echo "every planted use was caught"
exit $status
