#!/usr/bin/env bash
# Installs whatever is missing to build the program: the compiler and build
# tools and the -dev packages of the libraries it links. With --test, also
# what only the tests, sanitizers, fuzzing and benchmarks need (GoogleTest,
# Google Benchmark, clang, Chromium, Python with PyYAML, Node.js and the
# pinned MCP clients). Idempotent: when everything is present it only checks
# and returns.
set -euo pipefail

with_tests=0
case "${1:-}" in
  "") ;;
  --test) with_tests=1 ;;
  *) echo "usage: setup.sh [--test]" >&2; exit 2 ;;
esac

# The program: headers of curl and Graphviz too (both loaded at run time),
# cpp-httplib for the quelm-http module, CA certificates for clipping https,
# git for the sync verb (it runs the user's git).
DEB_PKGS=(
  build-essential cmake ninja-build pkg-config ca-certificates git
  libsqlite3-dev libcurl4-openssl-dev libgumbo-dev libre2-dev libicu-dev
  nlohmann-json3-dev libtomlplusplus-dev libssl-dev libcpp-httplib-dev
  libgraphviz-dev
)
BREW_PKGS=(
  cmake ninja pkg-config sqlite curl gumbo-parser re2 icu4c nlohmann-json
  tomlplusplus openssl@3 cpp-httplib graphviz git
)
if ((with_tests)); then
  DEB_PKGS+=(
    sqlite3 libgtest-dev libgmock-dev libbenchmark-dev chromium dpkg-dev file
    python3 python3-yaml wamerican clang-19 libclang-rt-19-dev clang-tidy-19 clang-format-19 neovim
  )
  # Node.js runs test clients only; Debian's is installed when no node is
  # there (a machine may carry one of its own, which Debian's npm would
  # conflict with).
  command -v node >/dev/null && command -v npm >/dev/null || DEB_PKGS+=(nodejs npm)
  BREW_PKGS+=(googletest google-benchmark llvm node neovim)
fi

case "$(uname -s)" in
  Linux)
    missing=()
    for p in "${DEB_PKGS[@]}"; do
      dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
      echo "setup: installing ${missing[*]}" >&2
      SUDO=""
      [ "$(id -u)" -ne 0 ] && SUDO="sudo"
      export DEBIAN_FRONTEND=noninteractive
      $SUDO apt-get update -qq
      $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
    ;;
  Darwin)
    command -v brew >/dev/null || { echo "setup: Homebrew is required on macOS" >&2; exit 1; }
    missing=()
    for p in "${BREW_PKGS[@]}"; do
      brew list --versions "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    if ((${#missing[@]})); then
      echo "setup: installing ${missing[*]}" >&2
      brew install "${missing[@]}"
    fi
    ;;
  *)
    echo "setup: unsupported platform $(uname -s)" >&2
    exit 1
    ;;
esac

# The MCP server's client tests drive it with the official TypeScript SDK
# and the MCP Inspector's command-line client, pinned by
# tests/mcp-client/package-lock.json. Node is for tests only.
if ((with_tests)) && command -v npm >/dev/null && command -v node >/dev/null; then
  client_dir="$(dirname "$0")/../tests/mcp-client"
  if [ ! -f "$client_dir/node_modules/@modelcontextprotocol/sdk/package.json" ] ||
    [ ! -f "$client_dir/node_modules/@modelcontextprotocol/inspector/package.json" ]; then
    echo "setup: installing the MCP SDK and Inspector for tests/mcp-client" >&2
    (cd "$client_dir" && npm ci --no-audit --no-fund >/dev/null)
  fi
  # The official conformance suite, pinned by its package-lock.json, with
  # node 22 for it on Linux (Debian's node 18 is too old for the suite).
  suite_dir="$(dirname "$0")/../tests/mcp-conformance"
  if [ ! -f "$suite_dir/node_modules/@modelcontextprotocol/conformance/package.json" ]; then
    echo "setup: installing the MCP conformance suite for tests/mcp-conformance" >&2
    (cd "$suite_dir" && npm ci --no-audit --no-fund >/dev/null)
  fi
fi
