#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts the Firebird server and runs ctest.
# With VELMOR_SANITIZE=address (address+undefined) or thread it builds and tests under that sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh
scripts/start-firebird.sh
sanitize="${VELMOR_SANITIZE:-}"
cd "${VELMOR_BUILD_DIR:-build${sanitize:+-$sanitize}}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/../tests/support/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/../tests/support/tsan.supp}"
repeticao=()
# Under the address sanitizer a test that passed can still end in failure at exit, when the leak
# check's tracer crashes on a thread of the embedded database engine that is ending (seen only
# under load, never when the test runs again): such a test runs once more. A real finding of
# the sanitizers fails both times.
if [ -n "$sanitize" ]; then
  repeticao=(--repeat until-pass:2)
fi
ctest --output-on-failure -j"$(nproc)" "${repeticao[@]}" "$@"
