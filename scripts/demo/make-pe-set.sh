#!/usr/bin/env bash
# Links one PE file per option set of make-pe.sh listed in OPTIONS (one set a
# line, "#" starts a comment) into OUTDIR, named by the options with every
# character other than a letter, a digit or "." as "_", and writes beside
# each the "FileVersion:" lines 7zz lists for it (NAME.versions).
#
#   make-pe-set.sh OPTIONS OUTDIR
set -euo pipefail
options=${1:?usage: make-pe-set.sh OPTIONS OUTDIR} out=${2:?usage: make-pe-set.sh OPTIONS OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
while IFS= read -r line; do
  [[ -z $line || $line == \#* ]] && continue
  key=$(printf '%s' "$line" | tr -c 'A-Za-z0-9.' '_')
  eval "bash \"\$here/make-pe.sh\" \"\$out/\$key.exe\" $line"
  LC_ALL=C.UTF-8 7zz l -slt "$out/$key.exe" | sed -n 's/^FileVersion: //p' >"$out/$key.versions"
done <"$options"
