#!/usr/bin/env bash
# Fails when a source file reaches past its layer: Qt outside src/gui, the OS
# outside src/platform, or an include of a layer above the file's own.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root/src" || exit 2
fail=0
report() { echo "layering: $1"; fail=1; }

qt=$(grep -rlE '#include\s*<Q[A-Za-z]' --include='*.h' --include='*.cpp' . | grep -v '^\./gui/')
[ -n "$qt" ] && report "Qt outside src/gui: $qt"
# The Windows window in src/gui/win32 is the system's own controls: no Qt there.
qtwin=$(grep -rlE '#include\s*<Q[A-Za-z]|#include\s*"gui/[a-z_]+\.h"' --include='*.h' --include='*.cpp' gui/win32 2>/dev/null)
[ -n "$qtwin" ] && report "Qt in src/gui/win32: $qtwin"

os='#include\s*<(unistd\.h|sys/|fcntl\.h|dirent\.h|spawn\.h|poll\.h|signal\.h|pwd\.h|grp\.h|dlfcn\.h|termios\.h|pthread\.h)'
oscalls=$(grep -rlE "$os|\"/proc/" --include='*.h' --include='*.cpp' . | grep -v '^\./platform/')
[ -n "$oscalls" ] && report "OS calls outside src/platform: $oscalls"

# Windows lives in src/platform/win32 too: no Windows header and no test of
# _WIN32 elsewhere, except the Windows window in src/gui/win32 (which includes
# <windows.h> as the Qt view includes Qt).
win='#\s*(if|ifdef|ifndef|elif)\b.*\b_WIN(32|64)\b|#include\s*<(windows|winsock2|ws2tcpip|winreg|winsvc|winbase|winnt|shlobj|shellapi|shobjidl|objbase|tlhelp32|sddl|iphlpapi|io|direct)\.h>'
winhits=$(grep -rliE "$win" --include='*.h' --include='*.cpp' . | grep -v '^\./platform/' | grep -v '^\./gui/win32/')
[ -n "$winhits" ] && report "Windows outside src/platform: $winhits"
# The window's own calls (windows, controls, boxes, the shell's dialogs) only
# in src/gui/win32, src/platform included.
winui='#include\s*<(commctrl|commdlg|uxtheme|windowsx|dwmapi|vssym32)\.h>|\b(CreateWindowExW|DefWindowProcW|RegisterClassExW|DialogBoxIndirectParamW|GetOpenFileNameW|GetSaveFileNameW|SHBrowseForFolderW)\b'
winuihits=$(grep -rlE "$winui" --include='*.h' --include='*.cpp' . | grep -v '^\./gui/win32/')
[ -n "$winuihits" ] && report "window calls outside src/gui/win32: $winuihits"

# layer -> the layers it must not include
declare -A above=(
  [platform]="framework files db app gui cli"
  [framework]="files db app gui cli"
  [files]="db app gui cli"
  [db]="app gui cli"
  [app]="gui cli"
)
for layer in "${!above[@]}"; do
  [ -d "$layer" ] || continue
  for up in ${above[$layer]}; do
    hits=$(grep -rlE "#include\s*\"$up/" "$layer" 2>/dev/null)
    [ -n "$hits" ] && report "$layer includes $up: $hits"
  done
done
# Outside src/platform the program reaches the system only through the
# platform's interfaces: no file opened by its name (C and C++ file streams,
# the C runtime's opens, libarchive's own opens: on Windows each reads the
# program's UTF-8 name in the ANSI code page), no std::filesystem (it takes
# UTF-8 texts as the system's narrow encoding on some platforms), no
# environment reads, no compiler ABI headers, no installation paths of the
# system, no POSIX permission bits (neither the S_I* names nor octal mode
# literals such as 0644 or 0120777) and no "absolute = starts with /".
declare -A forbidden=(
  [fopen]='\bf(re)?open(64|_s)?\s*\('
  [file-stream]='#include\s*<fstream>|\bstd::(basic_)?[io]?fstream\b'
  [crt-open]='\b_w?s?open(_s)?\s*\(|\b_wf(re)?open(_s)?\s*\('
  [archive-open]='\barchive_(read|write)_open_(filename|file|FILE)(_w)?\s*\('
  [filesystem]='#include\s*<filesystem>|std::filesystem'
  [getenv]='\b(secure_)?getenv\s*\('
  [cxxabi]='#include\s*<cxxabi\.h>|abi::__cxa'
  [system-paths]='"/usr/(lib|libexec|local/lib)/'
  [mode-bits]='\bS_I[RWX](USR|GRP|OTH)\b|\bS_IRWX[UGO]\b|\b(chmod|fchmod|umask)\s*\('
  [slash-absolute]="(\[0\]|front\(\))\s*[!=]=\s*'/'"
  [octal-mode]="(^|[^.[:alnum:]_'])0[0-7]{3,}\b"
)
for what in "${!forbidden[@]}"; do
  hits=$(grep -rnE "${forbidden[$what]}" --include='*.h' --include='*.cpp' . | grep -v '^\./platform/' |
         grep -vE "'-'")
  # A comment may name a mode.
  [ "$what" = octal-mode ] && hits=$(grep -vE '^[^:]+:[0-9]+:\s*//' <<<"$hits")
  [ -n "$hits" ] && report "$what outside src/platform: $hits"
done
exit $fail
