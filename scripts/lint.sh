#!/usr/bin/env bash
# Checks the code's form and keeps its static checks: every C++ file as
# .clang-format lays it out, and .clang-tidy's checks on the program's own
# sources (tests, fuzz targets and benchmarks aside), any finding an error.
# Needs a configured build directory (compile_commands.json): scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUELM_BUILD_DIR:-build}"
pick() { for c in "$@"; do command -v "$c" >/dev/null && { echo "$c"; return; }; done; }
FORMAT="$(pick clang-format-19 clang-format)"
TIDY="$(pick run-clang-tidy-19 run-clang-tidy)"
[[ -n "$FORMAT" ]] || { echo "lint: clang-format is missing (scripts/setup.sh --test installs it)" >&2; exit 1; }
git ls-files -z '*.cpp' '*.h' | grep -zv '^tests/mcp-client/' | xargs -0 "$FORMAT" --dry-run --Werror
[[ -n "$TIDY" ]] || { echo "lint: run-clang-tidy is missing (scripts/setup.sh --test installs it)" >&2; exit 1; }
mapfile -t sources < <(git ls-files '*.cpp' | grep -Ev '(_test\.cpp$|^tests/|^fuzz/|^bench/|^testing/)')
# libstdc++ 12's std::stable_sort calls its own deprecated get_temporary_buffer,
# which clang reports inside the system header (as the build does, it is let be).
"$TIDY" -quiet -p "$BUILD_DIR" -extra-arg=-Wno-deprecated-declarations -j "$(nproc 2>/dev/null || sysctl -n hw.ncpu)" "${sources[@]/#/$PWD/}" >/tmp/quelm-tidy.log 2>&1 || {
  grep -E "error:|warning:" /tmp/quelm-tidy.log | sort -u >&2
  echo "lint: clang-tidy found the above" >&2
  exit 1
}
