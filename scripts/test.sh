#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suite itself,
# the formatting and clang-tidy checks (scripts/lint.sh), then the same suite
# built with AddressSanitizer and UndefinedBehaviorSanitizer,
# then every fuzz target for a few seconds (saved regressions replayed first).
#
# QUELM_FUZZ_SECONDS  seconds per fuzz target (default 3)
# QUELM_TEST_QUICK=1  run the plain suite and the lint only
# QUELM_CORPUS_DIR    the shared corpus of real data (default ../shared/corpus
#                     beside the repository); tests that need it skip without it
set -euo pipefail
cd "$(dirname "$0")/.."
# Warnings fail the build here (and in the sanitized build below).
export QUELM_WERROR=ON
bash scripts/setup.sh --test
bash scripts/build.sh
ctest --test-dir "${QUELM_BUILD_DIR:-build}" --output-on-failure -j "$(nproc 2>/dev/null || sysctl -n hw.ncpu)"
# The code's form (.clang-format) and static checks (.clang-tidy), as errors.
bash scripts/lint.sh
[[ "${QUELM_TEST_QUICK:-0}" == 1 ]] && exit 0

SANITIZE_DIR="${QUELM_SANITIZE_BUILD_DIR:-build-sanitize}"
QUELM_SANITIZE_BUILD_DIR="$SANITIZE_DIR" bash scripts/test-sanitized.sh
if grep -qs '^QUELM_FUZZ:BOOL=ON$' "$SANITIZE_DIR/CMakeCache.txt"; then
  QUELM_FUZZ_BUILD_DIR="$SANITIZE_DIR" bash scripts/fuzz.sh -t "${QUELM_FUZZ_SECONDS:-3}"
else
  bash scripts/fuzz.sh -t "${QUELM_FUZZ_SECONDS:-3}"
fi
