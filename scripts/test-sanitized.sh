#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build directory of its own and runs the whole test suite there. Any memory
# error, leak or undefined behaviour aborts the test that met it.
#
#   scripts/test-sanitized.sh [ctest arguments...]
#
# QUELM_SANITIZE_BUILD_DIR  build directory (default build-sanitize)
# QUELM_JOBS                parallel build and test jobs (default: the core count)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${QUELM_SANITIZE_BUILD_DIR:-build-sanitize}"
JOBS="${QUELM_JOBS:-$(nproc 2>/dev/null || sysctl -n hw.ncpu)}"

bash scripts/setup.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DQUELM_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE="${QUELM_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
ninja -C "$BUILD_DIR" -j "$JOBS"

# abort_on_error turns a report into SIGABRT, so a sanitized program run by an
# end-to-end test can never pass for an ordinary exit status 1.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:detect_leaks=1:strict_init_order=1:check_initialization_order=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" "$@"
