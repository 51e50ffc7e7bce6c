#pragma once
// Re-deriving the index from the vault's files: the whole vault
// (incrementally or fully) or one note right after it was written.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "notefile/error.h"
#include "store/index.h"

namespace store {

struct ReindexReport {
  std::uint64_t scanned = 0;  // note files found on disk
  std::uint64_t indexed = 0;  // notes parsed and written in this run
  std::uint64_t unchanged = 0;  // files skipped as unchanged since the last run
  std::uint64_t pruned = 0;  // rows removed because their file has gone
};

// Walks the vault and brings the index up to date. Incrementally, a file
// whose modification time and size match the stored row is not read.
// Notes are written in groups sharing a transaction; the outcome is the one
// of writing each note in a transaction of its own: a failure ends the run
// with notes before it written and the failing note's rows untouched.
notefile::Result<ReindexReport> reindex(const std::filesystem::path& root, Index& index, bool incremental);

// The limits behind reindex's grouping and memory use.
// Told how far long work has come: the phase ("reading", "writing"), the
// items done and the items of the phase in all.
using PhaseProgress = std::function<void(std::string_view phase, std::size_t done, std::size_t total)>;

struct ReindexLimits {
  std::size_t group_writes = 500;  // writes per transaction
  std::size_t group_bytes = std::size_t{16} << 20;  // note text per transaction
  std::chrono::milliseconds group_hold{200};  // time holding the write lock
  // Parsed notes are kept up to this much text between parsing every
  // chosen note and writing them; the rest are read again when written.
  std::size_t held_text_bytes = std::size_t{16} << 20;
  // Told how far a run has got: the phase ("reading", then "writing"), the
  // notes done in it and the notes it has in all. Called often; cheap.
  PhaseProgress progress;
};
notefile::Result<ReindexReport> reindex(const std::filesystem::path& root, Index& index, bool incremental,
                                        const ReindexLimits& limits);

// Refreshes one note: re-parses and stores it, or removes it from the index
// when its file no longer exists.
notefile::Result<void> reindex_one(const std::filesystem::path& root, Index& index,
                                   std::string_view rel_path);

}  // namespace store
