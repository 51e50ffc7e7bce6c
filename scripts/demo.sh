#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on the default
# vault (~/.vorna/vault, or $VORNA_VAULT): capture a note, then find it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh >/dev/null
q=build/cli/vorna-quelm
echo "vault: $($q path)"
printf '# First note\n\nThe vault keeps [[Scaling Laws]] and other ideas as plain markdown.\n' |
  $q note "First note from the demo" --tags demo,welcome
$q search "plain markdown" -n 3
$q doctor
