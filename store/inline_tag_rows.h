#pragma once
// The tags written in note bodies (#tag), kept in a table of their own
// beside vault_notes, whose `tags` column holds the header's tags only.
// Other readers of the index can ignore the table. Filters look a note's
// tags up by its path, so the table needs no index of tags. Rows are joined to
// vault_notes by path wherever they are read, so rows of a note deleted by
// another program are never seen.
#include <string_view>

#include "notefile/error.h"
#include "store/cached_statement.h"
#include "store/sqlite.h"

namespace store {

inline constexpr const char* kInlineTagsSchema =
    "CREATE TABLE IF NOT EXISTS vault_inline_tags ("
    "path TEXT NOT NULL, tag TEXT NOT NULL, PRIMARY KEY (path, tag)) WITHOUT ROWID;";

// The writes of one connection, made inside the note's transaction.
class InlineTagRows {
 public:
  // Replaces the rows of the path with the tags of the body; `stored` says
  // whether the path may have rows already.
  [[nodiscard]] notefile::Result<void> replace(Connection& db, std::string_view path, std::string_view body,
                                               bool stored);
  [[nodiscard]] notefile::Result<void> remove(Connection& db, std::string_view path);

 private:
  CachedStatement delete_{"DELETE FROM vault_inline_tags WHERE path = ?1"};
  CachedStatement insert_{"INSERT OR IGNORE INTO vault_inline_tags (path, tag) VALUES (?1, ?2)"};
};

}  // namespace store
