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
  mkdir -p "$work/src/$2" && printf '%s\n' "$3" > "$work/src/$2/planted_example.cpp"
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
fopen|errno_t e = fopen_s(&f, name.c_str(), "rb");
file-stream|std::ifstream in(fFileName, std::ios::binary);
file-stream|std::ofstream out(name);
file-stream|#include <fstream>
crt-open|int fd = _open(name.c_str(), _O_RDONLY);
crt-open|FILE* f = _wfopen(wide.c_str(), L"rb");
archive-open|r = archive_read_open_filename(a.get(), path.c_str(), 1 << 16);
archive-open|r = archive_read_open_filename_w(a.get(), wide.c_str(), 1 << 16);
filesystem|#include <filesystem>
getenv|const char* v = std::getenv("HOME");
cxxabi|#include <cxxabi.h>
system-paths|const char* kSfx = "/usr/lib/p7zip/7zCon.sfx";
mode-bits|int m = S_IRUSR;
slash-absolute|bool absolute = path[0] == '/';
octal-mode|uint32_t attrib = 0100000 | (mode & 07777);
octal-mode|if (perm & 0644) keep = true;
OS calls|#include <unistd.h>
Windows|#ifdef _WIN32
Windows|#if defined(_WIN32) && !defined(NDEBUG)
Windows|#include <windows.h>
Windows|#include <Windows.h>
Windows|#include <winsock2.h>
CASES
# The Windows window may include the Windows headers as the Qt view includes Qt.
plant Windows gui/win32 "#include <windows.h>"
if [ $rc -ne 0 ]; then echo "refused inside src/gui/win32: $out"; status=1; fi
# The window's own calls belong to src/gui/win32 alone, src/platform included;
# Qt never goes there.
for folder in framework platform/win32; do
  for line in "#include <commctrl.h>" "HWND h = CreateWindowExW(0, L\"BUTTON\", L\"\", 0, 0, 0, 0, 0, 0, 0, 0, 0);"; do
    plant "window calls" "$folder" "$line"
    if [ $rc -eq 0 ] || ! grep -q "window calls" <<<"$out"; then
      echo "window call not caught in src/$folder: $line"; status=1
    fi
  done
done
plant "window calls" gui/win32 "#include <commctrl.h>"
if [ $rc -ne 0 ]; then echo "window call refused inside src/gui/win32: $out"; status=1; fi
for line in "#include <QWidget>" '#include "gui/main_window.h"'; do
  plant Qt gui/win32 "$line"
  if [ $rc -eq 0 ] || ! grep -q "Qt in src/gui/win32" <<<"$out"; then echo "Qt not caught in src/gui/win32: $line"; status=1; fi
done
# Numbers that are no modes pass.
while IFS= read -r line; do
  [ -z "$line" ] && continue
  plant none framework "$line"
  if [ $rc -ne 0 ]; then echo "refused a number that is no mode: $line: $out"; status=1; fi
done <<'PASSING'
double y = 0.2126 * r + 0.0722 * b;
uint64_t t = 10000000ULL + 0x0777;
// the file is created 0666 less the umask
r = archive_read_open1(a.get());
std::istringstream in(text);
if (!file.Open(path, sysError)) return false;
PASSING
[ $status -eq 0 ] && echo "every planted use was caught"
exit $status
