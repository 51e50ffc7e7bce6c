#pragma once
// Whether an index file can be used as it is, and setting a damaged one
// aside so that a full rebuild can start afresh (the index is a cache of
// the vault's files, so nothing is lost).
#include <filesystem>
#include <optional>
#include <string>

#include "notefile/error.h"

namespace store {

struct IndexCheck {
  // Also run FTS5's own integrity check over the full-text table, which
  // reads all of it (SQLite's quick check does not look inside it).
  bool full_text = false;
};

// Why the index at `path` cannot be used — SQLite's quick check fails, it
// is not a database, a table the index uses has other columns, or
// `vault_fts` is not an FTS5 table — or nothing when it is sound or absent.
// A database that cannot be read right now (locked, unreadable) is an
// error, never called damaged.
[[nodiscard]] notefile::Result<std::optional<std::string>> index_damage(const std::filesystem::path& path,
                                                                        IndexCheck check);

// When the index is damaged, moves it and its -wal and -shm files aside to
// "{path}.damaged" (and its -wal, -shm), and returns one line saying so.
[[nodiscard]] notefile::Result<std::optional<std::string>> set_aside_damaged_index(
    const std::filesystem::path& path);

}  // namespace store
