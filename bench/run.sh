#!/usr/bin/env bash
# One command for the whole benchmark: installs the bench tools and the peers
# (bench/setup.sh), builds the program and the redaction benchmark in Release
# mode in build-bench/, then runs every workload and prints one table.
#
#   bash bench/run.sh            full sizes (vaults up to 100,000 notes; ~15 min)
#   bash bench/run.sh --quick    small sizes, for a check while developing
#   bash bench/run.sh --only clip,scan   a subset: vault, links, linkcost, clip, redact, scan, import,
#                                        mcp, draw
#   bash bench/run.sh --only million     a million notes (4 GB of text, ~22 GB of disk, about an hour);
#                                        never part of a run without --only
#   bash bench/run.sh --only verbs       mv, links --unresolved, import, audit and a one-note reindex on
#                                        link-heavy vaults (10,000 and 100,000 notes), beside their floors;
#                                        never part of a run without --only
#   bash bench/run.sh --only verbs-million   mv and a one-note reindex on the million vault
#
# Generated vaults and trees are kept in bench/out/ and reused by later runs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${QUELM_BENCH_BUILD:-$root/build-bench}"

bash "$here/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELM_TESTS=OFF >/dev/null
ninja -C "$build" vorna-quelm bench_redact bench_redact_patterns >/dev/null

exec python3 "$here/harness.py" --bin "$build/cli/vorna-quelm" \
  --redact-bin "$build/bench/bench_redact" --out "$here/out" "$@"
