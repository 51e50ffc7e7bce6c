#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, replays the saved regressions of each target,
# then fuzzes each target for a while. Exits non-zero when any target finds
# a crash, a leak, undefined behaviour, a failed property or a hang.
#
#   scripts/fuzz.sh [-t SECONDS] [TARGET...]
#
# -t SECONDS   time per target (default 5, or QUELM_FUZZ_SECONDS)
# TARGET       names such as frontmatter or html (default: every target)
#
# QUELM_FUZZ_BUILD_DIR  build directory (default build-fuzz)
# QUELM_JOBS            parallel build jobs (default: the core count)
# QUELM_CORPUS_DIR      the shared corpus of real data used as extra seeds
#                       (default ../shared/corpus beside the repository;
#                       fuzzing goes on with fuzz/seeds alone when absent)
# CXX                   the clang++ to use (default: the newest clang++ found)
#
# Working corpora grow in BUILD_DIR/fuzz-corpus/<target> across runs; inputs
# that fail are written to BUILD_DIR/fuzz-findings/<target>/. Keep a failing
# input (minimised with -minimize_crash=1) in fuzz/regressions/<target>/ so
# that every later run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

SECONDS_EACH="${QUELM_FUZZ_SECONDS:-5}"
while getopts "t:h" opt; do
  case "$opt" in
    t) SECONDS_EACH="$OPTARG" ;;
    *) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ "$SECONDS_EACH" =~ ^[0-9]+$ ]] || { echo "fuzz: -t takes whole seconds, got '$SECONDS_EACH'" >&2; exit 2; }

BUILD_DIR="${QUELM_FUZZ_BUILD_DIR:-build-fuzz}"
JOBS="${QUELM_JOBS:-$(nproc 2>/dev/null || sysctl -n hw.ncpu)}"
CORPUS_SRC="${QUELM_CORPUS_DIR:-$ROOT/../shared/corpus}"

source scripts/find-clang.sh

ALL_TARGETS=()
for f in fuzz/*_fuzz.cpp; do
  n="$(basename "$f" _fuzz.cpp)"
  ALL_TARGETS+=("$n")
done
TARGETS=("$@")
((${#TARGETS[@]})) || TARGETS=("${ALL_TARGETS[@]}")
for t in "${TARGETS[@]}"; do
  [[ -f "fuzz/${t}_fuzz.cpp" ]] || { echo "fuzz: no target '$t' (have: ${ALL_TARGETS[*]})" >&2; exit 2; }
done

# A build directory already configured for fuzzing (such as the sanitized test
# build that scripts/test-sanitized.sh makes with clang) is used as it is.
if ! grep -qs '^QUELM_FUZZ:BOOL=ON$' "$BUILD_DIR/CMakeCache.txt"; then
  CXX_BIN="$(find_clang)"
  [[ -n "$CXX_BIN" ]] || { echo "fuzz: no clang++ found (scripts/setup.sh --test installs one)" >&2; exit 1; }
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_CXX_COMPILER="$CXX_BIN" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELM_FUZZ=ON -DQUELM_TESTS=OFF >/dev/null
fi
ninja -C "$BUILD_DIR" -j "$JOBS" "${TARGETS[@]/#/fuzz_}"

# Seed material taken from the shared corpus, prepared once per build dir.
SEEDS="$BUILD_DIR/fuzz-seeds"
prepare_seeds() {
  [[ -f "$SEEDS/.done" ]] && return
  rm -rf "$SEEDS"
  mkdir -p "$SEEDS/secrets" "$SEEDS/titles"
  if [[ -f "$CORPUS_SRC/secrets.tar.gz" ]]; then
    tar -xzf "$CORPUS_SRC/secrets.tar.gz" -C "$SEEDS/secrets"
  fi
  # Note titles, one per file, for the slug reader.
  if [[ -d "$CORPUS_SRC/vault" ]]; then
    local i=0 line
    while IFS= read -r line && ((i < 400)); do
      i=$((i + 1))
      printf '%s' "${line#title: }" >"$SEEDS/titles/$i"
    done < <(grep -rh '^title: ' "$CORPUS_SRC/vault" 2>/dev/null || true)
  fi
  touch "$SEEDS/.done"
}
prepare_seeds
[[ -d "$CORPUS_SRC" ]] || echo "fuzz: shared corpus not found (set QUELM_CORPUS_DIR); seeds from fuzz/seeds only" >&2

# The seed directories of a target, and its input length limit.
seed_dirs() {
  local t="$1" dir=""
  [[ -d "fuzz/seeds/$t" ]] && echo "fuzz/seeds/$t"
  case "$t" in
    frontmatter | wikilinks | notes_parse | mine) dir="$CORPUS_SRC/vault" ;;
    redact) dir="$SEEDS/secrets" ;;
    slug) dir="$SEEDS/titles" ;;
    html | metadata | extract | markdown | clip) dir="$CORPUS_SRC/web-pages" ;;
    manifests) dir="$CORPUS_SRC/manifests" ;;
    descriptor) dir="$CORPUS_SRC/manifests" ;;
  esac
  # Seeds from the shared corpus only where it is there (and not empty).
  if [[ -n "${dir:-}" ]] && compgen -G "$dir/*" >/dev/null; then echo "$dir"; fi
  return 0
}
max_len() {
  case "$1" in
    html | metadata | extract | markdown | clip) echo 65536 ;;
    redact | manifests) echo 131072 ;;
    date | slug | flags) echo 512 ;;
    *) echo 16384 ;;
  esac
}

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

LOGS="$BUILD_DIR/fuzz-logs"
mkdir -p "$LOGS"
failed=()
summary=()
for t in "${TARGETS[@]}"; do
  bin="$BUILD_DIR/fuzz/fuzz_$t"
  log="$LOGS/$t.log"
  : >"$log"

  # Saved regressions first: each must now run clean. A failing one is
  # reported, and the target is still fuzzed for what else it may hold.
  if [[ -d "fuzz/regressions/$t" ]] && compgen -G "fuzz/regressions/$t/*" >/dev/null; then
    for input in fuzz/regressions/"$t"/*; do
      if ! "$bin" -timeout=30 -rss_limit_mb=2048 "$input" >>"$log" 2>&1; then
        echo "fuzz: $t: saved regression $input still fails (see $log)" >&2
        [[ " ${failed[*]} " == *" $t "* ]] || failed+=("$t")
        summary+=("$t: regression $(basename "$input") FAILS")
      fi
    done
  fi
  ((SECONDS_EACH > 0)) || { summary+=("$t: saved inputs replayed"); continue; }

  work="$BUILD_DIR/fuzz-corpus/$t"
  findings="$BUILD_DIR/fuzz-findings/$t"
  mkdir -p "$work" "$findings"
  dict=()
  [[ -f "fuzz/dicts/$t.dict" ]] && dict=(-dict="fuzz/dicts/$t.dict")
  mapfile -t seeds < <(seed_dirs "$t")
  start=$(date +%s)
  status=0
  "$bin" -max_total_time="$SECONDS_EACH" -max_len="$(max_len "$t")" -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" \
    "$work" "${seeds[@]}" >>"$log" 2>&1 || status=$?
  took=$(($(date +%s) - start))
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)"
  if ((status != 0)); then
    [[ " ${failed[*]} " == *" $t "* ]] || failed+=("$t")
    summary+=("$t: FINDING after ${took}s (${runs:-?} runs); input in $findings/, log $log")
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|.*property failed|artifact_prefix|Test unit written)' "$log" | head -8 >&2 || true
  else
    summary+=("$t: ${took}s, ${runs:-?} runs, no finding")
  fi
done

printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "fuzz: findings in: ${failed[*]}" >&2
  exit 1
fi
