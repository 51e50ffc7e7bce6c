#!/usr/bin/env bash
# Configures and builds into build/ (or $QUELM_BUILD_DIR); QUELM_WERROR=ON
# makes warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUELM_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${QUELM_BUILD_TYPE:-RelWithDebInfo}" \
  -DQUELM_WERROR="${QUELM_WERROR:-OFF}" "$@" >/dev/null
ninja -C "$BUILD_DIR"
