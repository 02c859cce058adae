#!/usr/bin/env bash
# Installs the Debian packages Tresorio needs to build, test and run.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev fonts-dejavu-core fonts-dejavu-extra
  liblzma-dev libarchive-dev libpugixml-dev libsimpleini-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  7zip p7zip-full libarchive-tools
  firebird3.0-utils firebird3.0-server-core firebird3.0-server
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  runit
  python3
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq

# The Firebird server package would start a system-wide server (or fail where no
# init system runs); every installation runs its own server, so keep the
# package's service from starting while it installs.
policy=/usr/sbin/policy-rc.d
own_policy=0
if [[ ! -e $policy ]]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
  "${sudo[@]}" chmod 755 "$policy"
  own_policy=1
fi
status=0
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || status=$?
((own_policy)) && "${sudo[@]}" rm -f "$policy"
if command -v systemctl >/dev/null && [[ -d /run/systemd/system ]]; then
  "${sudo[@]}" systemctl disable --now firebird3.0 >/dev/null 2>&1 || true
fi
exit $status
