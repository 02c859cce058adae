#!/usr/bin/env bash
# The threaded test programs under ThreadSanitizer: the jobs (backup, restore,
# check and the Go command that runs them), the archive engine and its one
# supervisor of parallel work, the 7z writer's helpers that pack a large file
# in blocks, and the progress and cancel contract. Only
# those programs are built, in a build folder of their own; any report fails
# the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRESORIO_TSAN_BUILD_DIR:-${TRESORIO_BUILD_DIR:-$root/build}-tsan}
programs=(backup_test restore_test go_command_test archive_test sevenzip_writer_test parallel_work_test unpack_set_test operation_test progress_test)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRESORIO_TSAN=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${programs[@]}"
# halt_on_error: the first race fails the program; exitcode makes it visible
# even when the tests themselves passed.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
failed=0
for p in "${programs[@]}"; do
  echo "ThreadSanitizer: $p"
  if ! (cd "$build/tests" && "./$p" --gtest_brief=1); then
    echo "ThreadSanitizer: $p FAILED" >&2
    failed=1
  fi
done
exit $failed
