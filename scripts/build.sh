#!/usr/bin/env bash
# Configures and builds into build/ (or $QUELM_BUILD_DIR); QUELM_WERROR=ON
# makes warnings errors. QUELM_TESTS=OFF leaves the test suite out, and
# QUELM_TARGETS (blank-separated) builds those targets only, not everything.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUELM_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${QUELM_BUILD_TYPE:-RelWithDebInfo}" \
  -DQUELM_WERROR="${QUELM_WERROR:-OFF}" -DQUELM_TESTS="${QUELM_TESTS:-ON}" "$@" >/dev/null
read -r -a targets <<<"${QUELM_TARGETS:-}"
ninja -C "$BUILD_DIR" "${targets[@]}"
