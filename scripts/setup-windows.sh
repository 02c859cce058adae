#!/usr/bin/env bash
# Installs what the Windows build needs and cross-builds the libraries the
# program links, all from Debian: the mingw-w64 compiler (posix threads) and
# Wine from Debian's packages, and liblzma, libarchive, pugixml, {fmt} and
# GoogleTest from Debian's source packages (Debian ships none of
# them for mingw). The libraries go into a cache folder named after the
# source packages' versions, so a second run finds them and builds nothing.
#
# Prints the cache folder (the prefix to hand to CMake) on its last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache_base=${TRESORIO_MINGW_CACHE:-$HOME/.cache/tresorio-mingw}
jobs=${TRESORIO_JOBS:-$(nproc)}
host=x86_64-w64-mingw32
log() { echo "setup-windows: $*" >&2; }

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  libz-mingw-w64-dev binutils-mingw-w64-x86-64
  wine wine64 xvfb nsis osslsigncode cmark xdotool x11-apps
  dpkg-dev cmake ninja-build ccache 7zip locales
)
sources=(xz-utils libarchive pugixml fmtlib googletest)

export DEBIAN_FRONTEND=noninteractive
sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi

install_packages() {
  local missing=() p status
  for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  log "installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Source lines for Debian's own archives: "deb-src" beside "deb" in the
# deb822 sources file (or a deb-src twin of each deb line of the old format).
enable_sources() {
  local changed=0 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e $f ]] || continue
    grep -q 'debian' "$f" || continue
    if grep -qE '^Types:\s*deb\s*$' "$f"; then
      "${sudo[@]}" sed -i -E 's/^Types:\s*deb\s*$/Types: deb deb-src/' "$f"
      changed=1
    fi
  done
  if [[ -f /etc/apt/sources.list ]] && grep -qE '^deb\s+[^[]*debian' /etc/apt/sources.list &&
     ! grep -qE '^deb-src\s' /etc/apt/sources.list; then
    grep -E '^deb\s+[^[]*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      "${sudo[@]}" tee -a /etc/apt/sources.list >/dev/null
    changed=1
  fi
  if ((changed)) || ! apt-get source --print-uris -qq xz-utils >/dev/null 2>&1; then
    log "reading the source package lists"
    "${sudo[@]}" apt-get update -qq
  fi
}

# The .dsc name of a source package (name_version.dsc), "" when apt has none.
dsc_of() {
  apt-get source --print-uris -qq "$1" 2>/dev/null | grep -oE "[^/' ]+\.dsc" | head -1 || true
}

fetch_source() {  # package -> unpacked source folder, printed
  local pkg=$1 dir=$2 try
  mkdir -p "$dir"
  for try in 1 2 3; do
    if (cd "$dir" && apt-get source -qq --download-only "$pkg" >/dev/null 2>&1); then break; fi
    log "apt-get source $pkg failed (try $try)"
    [[ $try == 3 ]] && return 1
    sleep 5
  done
  (cd "$dir" && dpkg-source -x --no-check ./*.dsc src >/dev/null)
  echo "$dir/src"
}

cross_cmake() {  # source folder, build folder, cmake options...
  local src=$1 bld=$2
  shift 2
  cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >/dev/null
}

build_lzma() {
  local src
  src=$(fetch_source xz-utils "$work/xz")
  cross_cmake "$src" "$work/xz/build" -DENABLE_NLS=OFF
  cmake --build "$work/xz/build" -j "$jobs" --target liblzma >/dev/null
  cp "$work/xz/build/liblzma.a" "$prefix/lib/"
  cp -r "$src/src/liblzma/api/lzma" "$src/src/liblzma/api/lzma.h" "$prefix/include/"
}

build_libarchive() {
  local src
  src=$(fetch_source libarchive "$work/archive")
  cross_cmake "$src" "$work/archive/build" \
    -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_LIBB2=OFF \
    -DENABLE_LZ4=OFF -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF \
    -DENABLE_PCREPOSIX=OFF -DENABLE_LibGCC=OFF -DENABLE_CNG=OFF -DENABLE_ICONV=OFF \
    -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF \
    -DENABLE_TEST=OFF -DENABLE_LZO=OFF -DENABLE_LZMA=ON -DENABLE_ZLIB=ON \
    -DLIBLZMA_INCLUDE_DIR="$prefix/include" -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" \
    -DZLIB_INCLUDE_DIR=/usr/$host/include -DZLIB_LIBRARY=/usr/$host/lib/libz.a \
    -DCMAKE_C_FLAGS="-DLZMA_API_STATIC"
  cmake --build "$work/archive/build" -j "$jobs" --target archive_static >/dev/null
  cp "$work/archive/build/libarchive/libarchive_static.a" "$prefix/lib/libarchive.a"
  cp "$src/libarchive/archive.h" "$src/libarchive/archive_entry.h" "$prefix/include/"
}

build_installed() {  # package, folder name, cmake options... (built and installed whole)
  local pkg=$1 name=$2 src
  shift 2
  src=$(fetch_source "$pkg" "$work/$name")
  cross_cmake "$src" "$work/$name/build" "$@"
  cmake --build "$work/$name/build" -j "$jobs" --target install >/dev/null
}

build_all() {
  mkdir -p "$prefix/lib" "$prefix/include"
  log "cross-building liblzma"; build_lzma
  log "cross-building libarchive"; build_libarchive
  log "cross-building pugixml"; build_installed pugixml pugixml
  log "cross-building {fmt}"; build_installed fmtlib fmt -DFMT_DOC=OFF -DFMT_TEST=OFF
  log "cross-building GoogleTest"; build_installed googletest gtest -Dgtest_disable_pthreads=OFF
}

install_packages
enable_sources
# The key: the source packages' versions, the compiler's, and the toolchain
# file (a change of how they are built belongs here: bump kBuildRecipe).
kBuildRecipe=1
key=$(for p in "${sources[@]}"; do dsc_of "$p"; done; x86_64-w64-mingw32-g++-posix -dumpversion;
      echo "$kBuildRecipe"; cat "$root/cmake/mingw-w64.cmake")
key=$(sha256sum <<<"$key" | cut -c1-16)
prefix=$cache_base/$key
if [[ -f $prefix/.complete ]]; then
  log "libraries found in $prefix"
else
  for p in "${sources[@]}"; do
    [[ -n $(dsc_of "$p") ]] || { log "no source package $p in apt's lists"; exit 1; }
  done
  start=$SECONDS
  work=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-mingw-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  rm -rf "$prefix"
  build_all
  date -u +%FT%TZ >"$prefix/.complete"
  log "libraries built in $((SECONDS - start)) s into $prefix"
fi
echo "$prefix"
