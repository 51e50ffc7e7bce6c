#!/usr/bin/env bash
# Installs what the benchmark harness needs beside the program's build
# dependencies (scripts/setup.sh): Google Benchmark, Python,
# hyperfine, GNU time and ripgrep from Debian, and the clipping peers from the
# npm registry into bench/peers/ (outside the product, git-ignored).
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

DEB_PKGS=(hyperfine time ripgrep sqlite3 valgrind libbenchmark-dev python3)
missing=()
# node may come from elsewhere (it often does); take Debian's only when absent.
command -v node >/dev/null || DEB_PKGS+=(nodejs)
command -v npm >/dev/null || DEB_PKGS+=(npm)
for p in "${DEB_PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "bench setup: installing ${missing[*]}" >&2
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The peers, pinned, installed as libraries for the node drivers in peers-src/.
peers="$here/peers"
mkdir -p "$peers"
cp "$here/peers-src/package.json" "$peers/package.json"
if [ ! -f "$peers/node_modules/.bench-installed" ] ||
   ! cmp -s "$peers/package.json" "$peers/node_modules/.bench-installed"; then
  echo "bench setup: installing the clipping peers into $peers" >&2
  (cd "$peers" && npm install --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$peers/package.json" "$peers/node_modules/.bench-installed"
fi
# The drivers run from beside node_modules so that their imports resolve.
cp "$here"/peers-src/*.mjs "$peers/"
