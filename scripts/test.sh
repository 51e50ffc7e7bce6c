#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --test-dir "${QUELM_BUILD_DIR:-build}" --output-on-failure -j "$(nproc 2>/dev/null || sysctl -n hw.ncpu)"
