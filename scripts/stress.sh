#!/usr/bin/env bash
# Load, crash and hostile-input tests of the built program.
#
#   scripts/stress.sh           the long form: 16 writers x 100 notes with two
#                               rebuilders, hundreds of kills, a vault of 5,000
#   scripts/stress.sh --short   the counts CI uses
#
# Counts can be set one by one: QUELM_STRESS_NOTES (notes per writer),
# QUELM_STRESS_KILLS (kills per crash test), QUELM_STRESS_VAULT (notes in
# the vault whose rebuilds are killed); QUELM_STRESS_SEED replays the random
# kill moments of an earlier run. QUELM_BUILD_DIR picks the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QUELM_BUILD_DIR:-build}"

if [[ "${1:-}" != "--short" ]]; then
  export QUELM_STRESS_NOTES="${QUELM_STRESS_NOTES:-100}"
  export QUELM_STRESS_KILLS="${QUELM_STRESS_KILLS:-300}"
  export QUELM_STRESS_VAULT="${QUELM_STRESS_VAULT:-5000}"
fi

if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
  cmake -S . -B "$build" -G Ninja
fi
targets=(e2e_reliability_concurrency_test e2e_reliability_crash_test e2e_reliability_hostile_test e2e_security_test)
cmake --build "$build" --target vorna-quelm "${targets[@]}"

status=0
for t in "${targets[@]}"; do
  echo "== $t"
  start=$(date +%s)
  "$build/tests/$t" --gtest_brief=1 || status=1
  echo "== $t: $(( $(date +%s) - start )) s"
done
exit $status
