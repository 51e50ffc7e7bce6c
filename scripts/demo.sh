#!/usr/bin/env bash
# Installs what the program needs (not the test tools), builds the program
# alone (no tests), and runs the main job on the default vault
# (~/.vorna/vault, or $VORNA_VAULT): capture a note, then find it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
QUELM_TESTS=OFF QUELM_TARGETS=vorna-quelm bash scripts/build.sh >/dev/null
q="${QUELM_BUILD_DIR:-build}/cli/vorna-quelm"
echo "vault: $($q path)"
printf '# First note\n\nThe vault keeps [[Scaling Laws]] and other ideas as plain markdown.\n' |
  $q note "First note from the demo" --tags demo,welcome
$q search "plain markdown" -n 3
$q doctor
