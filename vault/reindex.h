#pragma once
// Re-deriving the index from the vault's files: the whole vault
// (incrementally or fully) or one note right after it was written.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "vault/error.h"
#include "vault/index.h"

namespace vault {

struct ReindexReport {
  std::uint64_t scanned = 0;    // note files found on disk
  std::uint64_t indexed = 0;    // notes parsed and written in this run
  std::uint64_t unchanged = 0;  // files skipped as unchanged since the last run
  std::uint64_t pruned = 0;     // rows removed because their file has gone
};

// Walks the vault and brings the index up to date. Incrementally, a file
// whose modification time and size match the stored row is not read.
Result<ReindexReport> reindex(const std::filesystem::path& root, Index& index, bool incremental);

// Refreshes one note: re-parses and stores it, or removes it from the index
// when its file no longer exists.
Result<void> reindex_one(const std::filesystem::path& root, Index& index, std::string_view rel_path);

}  // namespace vault
