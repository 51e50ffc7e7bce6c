#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build directory of its own and runs the whole test suite there. Any memory
# error, leak or undefined behaviour aborts the test that met it.
#
#   scripts/test-sanitized.sh [ctest arguments...]
#
# With clang (the default when one is installed; scripts/setup.sh --test installs
# one) the same build also holds the libFuzzer targets, so scripts/fuzz.sh
# can run them from it: QUELM_FUZZ_BUILD_DIR=build-sanitize scripts/fuzz.sh.
# Without clang, g++ builds the suite alone.
#
# QUELM_SANITIZE_BUILD_DIR  build directory (default build-sanitize)
# QUELM_JOBS                parallel build and test jobs (default: the core count)
# CXX                       the compiler to use (default: the newest clang++ found)
# QUELM_WERROR=ON           warnings are errors
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${QUELM_SANITIZE_BUILD_DIR:-build-sanitize}"
JOBS="${QUELM_JOBS:-$(nproc 2>/dev/null || sysctl -n hw.ncpu)}"

bash scripts/setup.sh --test
source scripts/find-clang.sh
CXX_BIN="$(find_clang)"
if [[ -n "$CXX_BIN" ]]; then
  # -O1 keeps the sanitized programs quick to build and still reasonably fast.
  FLAGS="-O1 -gline-tables-only -DNDEBUG"
  EXTRA=(-DQUELM_FUZZ=ON)
else
  CXX_BIN="${CXX:-g++}"
  FLAGS="-O1 -g1 -DNDEBUG"
  EXTRA=()
fi
# A build directory made earlier with another compiler starts afresh.
if [[ -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  was="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")"
  if [[ "$was" != "$CXX_BIN" && "$was" != "$(command -v "$CXX_BIN" || true)" ]]; then
    rm -rf "$BUILD_DIR/CMakeCache.txt" "$BUILD_DIR/CMakeFiles"
  fi
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_CXX_COMPILER="$CXX_BIN" -DQUELM_SANITIZE=ON \
  -DQUELM_WERROR="${QUELM_WERROR:-OFF}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$FLAGS" "${EXTRA[@]}" >/dev/null
ninja -C "$BUILD_DIR" -j "$JOBS"

# abort_on_error turns a report into SIGABRT, so a sanitized program run by an
# end-to-end test can never pass for an ordinary exit status 1.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:detect_leaks=1:strict_init_order=1:check_initialization_order=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="print_suppressions=0:suppressions=$(pwd)/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" "$@"
