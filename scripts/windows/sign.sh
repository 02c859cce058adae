#!/usr/bin/env bash
# Signs one Windows program in place with Authenticode (Debian's
# osslsigncode), with the publisher's PKCS#12 certificate:
#   TRESORIO_SIGN_PKCS12=<file.p12> TRESORIO_SIGN_PASSWORD=<its password> \
#   [TRESORIO_SIGN_TIMESTAMP_URL=<RFC 3161 server>] sign.sh FILE.exe
# The password comes from the environment and reaches osslsigncode on its
# standard input (-readpass -), so it stands on no command line that another
# user of the machine could read in the process list.
set -euo pipefail
file=$1
: "${TRESORIO_SIGN_PKCS12:?names no certificate}"
[[ -f $TRESORIO_SIGN_PKCS12 ]] || { echo "sign: no certificate $TRESORIO_SIGN_PKCS12" >&2; exit 1; }
args=(sign -pkcs12 "$TRESORIO_SIGN_PKCS12" -readpass - -h sha256 -n "Tresorio pro Korvi")
if [[ -n ${TRESORIO_SIGN_TIMESTAMP_URL:-} ]]; then args+=(-ts "$TRESORIO_SIGN_TIMESTAMP_URL"); fi
signed=$file.signed
rm -f "$signed"
if ! printf '%s' "${TRESORIO_SIGN_PASSWORD:-}" | osslsigncode "${args[@]}" -in "$file" -out "$signed" >/dev/null; then
  rm -f "$signed"
  echo "sign: osslsigncode could not sign $file" >&2
  exit 1
fi
mv -f "$signed" "$file"
