#!/usr/bin/env bash
# Fuzzes the version resource reader: a separate build with the address and
# undefined-behaviour sanitizers, then thousands of mutated PE files.
#   scripts/fuzz-pe.sh [ROUNDS]   (default 5000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-sanitize
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target pe_fuzz_itest file_version_info_test
TRESORIO_PE_FUZZ_ROUNDS=${1:-5000} "$build/tests/pe_fuzz_itest"
"$build/tests/file_version_info_test"
