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
# use_tls=0: the leak check's tracer crashes reading a thread's dynamic TLS table once the Firebird
# engine is loaded ("Tracer caught signal 11", a fault of the sanitizer with this glibc); memory that
# libraries keep only from their TLS is then suppressed in lsan.supp
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/../tests/support/lsan.supp:print_suppressions=0:use_tls=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/../tests/support/tsan.supp}"
ctest --output-on-failure -j"$(nproc)" "$@"
