#pragma once
// The SQLite index: one row per note, the notes' outgoing links and a
// full-text table over titles and bodies. A cache of the vault's files.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vault/error.h"
#include "vault/folder.h"
#include "vault/notes_parse.h"

struct sqlite3;

namespace vault {

// One search result; the snippet is empty for results of the fallback search.
struct Hit {
  std::string path;
  std::string title;
  std::string folder;
  std::string snippet;
};

// The stored modification time and size of one note.
struct StoredStat {
  double mtime = 0;
  std::int64_t size = 0;
};

class Index {
 public:
  // Opens (creating when missing) the database and its tables.
  static Result<Index> open(const std::filesystem::path& path);

  Result<std::int64_t> count();
  // At most `limit` hits, best first. A query without terms runs nothing.
  Result<std::vector<Hit>> search(std::string_view query, std::int64_t limit);
  // At most `limit` notes, most recently modified first.
  Result<std::vector<Note>> list(std::optional<Folder> folder, std::int64_t limit);
  // Replaces everything stored for the note's path, in one transaction.
  Result<void> upsert(const Note& note, const std::vector<Link>& links, std::string_view body);
  // Deletes everything stored for a path; an unknown path is no error.
  Result<void> remove(std::string_view path);
  // Deletes full-text rows whose path has no note row (left by other writers).
  Result<void> prune_orphan_text();
  Result<std::map<std::string, StoredStat>> stat_map();
  Result<std::vector<std::pair<std::string, std::string>>> path_titles();

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  explicit Index(sqlite3* db) : db_(db) {}
  std::unique_ptr<sqlite3, Closer> db_;
};

// The search terms of a text: its runs of Unicode letters and numbers.
std::vector<std::string> tokens(std::string_view text);
// Each term as a quoted prefix phrase, joined by spaces (all must match).
std::string fts_match_expr(const std::vector<std::string>& terms);

}  // namespace vault
