#pragma once
// Words inside Chinese, Japanese and Korean sentences, which are written
// without spaces between words: the default full-text tokenizer takes a
// whole sentence as one word, so `東京` in `明日は東京で会議があります。`
// would never be found. A second full-text table, vault_fts_cjk, holds the
// title and body of each note that has such text with a zero-width space
// (a separator to the tokenizer) around every CJK character, so that each
// character is a token and a word is found as the phrase of its characters:
// an exact substring match, whatever the word boundaries. The specified
// vault_fts is unchanged; other readers can ignore the extra table. Its
// rows share the rowid of the note's vault_notes row and carry the path.
#include <cstdint>
#include <string>
#include <string_view>

#include "notefile/error.h"
#include "store/cached_statement.h"
#include "store/sqlite.h"

namespace store {

inline constexpr const char* kCjkTextSchema =
    "CREATE VIRTUAL TABLE IF NOT EXISTS vault_fts_cjk USING fts5(path UNINDEXED, title, body);";

// Merges the table's segments, which drops the terms of deleted and
// replaced text (as erase_deleted_text does for vault_fts).
[[nodiscard]] notefile::Result<void> optimize_cjk_text(Connection& db);

// Whether the code point is a Han ideograph, kana or a Hangul syllable.
bool is_cjk(char32_t cp);
bool has_cjk(std::string_view text);
// The text with U+200B around every CJK character.
std::string spaced_cjk(std::string_view text);
// The text without the U+200B spaced_cjk added.
std::string unspaced_cjk(std::string_view text);

// The writes of one connection, made with the note's full-text row.
class CjkTextRows {
 public:
  // Deletes the row stored under the note's old rowid, if any.
  [[nodiscard]] notefile::Result<void> remove(Connection& db, std::int64_t rowid);
  // Stores the note's text under its rowid when it has CJK text.
  [[nodiscard]] notefile::Result<void> insert(Connection& db, std::int64_t rowid, std::string_view path,
                                              std::string_view title, std::string_view body);

 private:
  CachedStatement delete_{"DELETE FROM vault_fts_cjk WHERE rowid = ?1"};
  CachedStatement insert_{
      "INSERT OR REPLACE INTO vault_fts_cjk (rowid, path, title, body) VALUES (?1,?2,?3,?4)"};
};

}  // namespace store
