#!/usr/bin/env bash
# Links a resource-only Windows executable with a version resource, as the
# product's own executables carry one. Used by the demo installation and by
# the tests of the version reader.
#
#   make-pe.sh OUT [--version A.B.C.D] [--string-version TEXT] [--no-version]
#              [--lang HEX4] [--codepage DEC] [--pe32]
#
# --version sets the fixed record (FILEVERSION) and, unless --string-version
# says otherwise, the "FileVersion" string; --no-version links a file without
# any version resource; --pe32 links a 32-bit image instead of PE32+.
set -euo pipefail
out=${1:?usage: make-pe.sh OUT [options]}
shift
version=1.0.0.0 string= noversion=0 lang=0405 codepage=1250 pe32=0
while (($#)); do
  case $1 in
    --version) version=$2; shift 2 ;;
    --string-version) string=$2; shift 2 ;;
    --no-version) noversion=1; shift ;;
    --lang) lang=$2; shift 2 ;;
    --codepage) codepage=$2; shift 2 ;;
    --pe32) pe32=1; shift ;;
    *) echo "make-pe.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -n $string ]] || string=$version

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ((pe32)); then tool=i686-w64-mingw32; else tool=x86_64-w64-mingw32; fi

if ((noversion)); then
  # A resource of another type, so the file has a resource section but no version.
  printf '1 RCDATA\nBEGIN\n  "no version here\\0"\nEND\n' >"$work/v.rc"
else
  commas=${version//./,}
  printf -v cp_hex '%04X' "$codepage"
  cat >"$work/v.rc" <<RC
1 VERSIONINFO
FILEVERSION $commas
PRODUCTVERSION $commas
FILEFLAGSMASK 0x3fL
FILEFLAGS 0x0L
FILEOS 0x40004L
FILETYPE 0x1L
FILESUBTYPE 0x0L
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "${lang}${cp_hex}"
    BEGIN
      VALUE "CompanyName", "Olvemark"
      VALUE "FileDescription", "Korvi"
      VALUE "FileVersion", "$string"
      VALUE "ProductName", "Korvi"
      VALUE "ProductVersion", "$string"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x$lang, $codepage
  END
END
RC
fi
"$tool-windres" --preprocessor=cpp -i "$work/v.rc" -o "$work/v.o"
"$tool-ld" -e 0 --subsystem windows -s -o "$work/out.exe" "$work/v.o"
mkdir -p "$(dirname "$out")"
mv "$work/out.exe" "$out"
