/*
 * Finds link keys that two or more notes answer to and that stored links use. Each note's path and
 * title yield keys, and keys with a single note are dropped. Then, for each note still answering
 * to a key, the links whose target is that note are read, filtered by folder and by key. Per key,
 * the spellings are counted and the linking notes collected, and one entry per used key is
 * emitted.
 */
#include "store/ambiguous_links.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "notefile/links.h"
#include "store/sqlite.h"

namespace store {

notefile::Result<std::vector<AmbiguousTarget>> ambiguous_targets(Index& index,
                                                                 std::optional<notefile::Folder> folder) {
  // Every key with the notes answering to it, smallest path first.
  std::unordered_map<std::string, std::vector<std::string>> answering;
  auto read = index.for_each_path_title([&](std::string_view path, std::string_view title) {
    for (std::string& key : notefile::note_link_keys(path, title))
      answering[std::move(key)].emplace_back(path);
  });
  if (!read) return std::unexpected(read.error());
  std::erase_if(answering, [](const auto& entry) { return entry.second.size() < 2; });
  if (answering.empty()) return std::vector<AmbiguousTarget>{};

  struct Use {
    std::map<std::string, std::size_t> spellings;
    std::vector<std::string> notes;
  };
  std::map<std::string, Use> used;  // by key
  // A link by such a key leads to one of the notes answering to it: its
  // rows are found through the target index, not by reading every row.
  auto q = index.connection().prepare("SELECT src_path, dst_name FROM vault_links WHERE dst_path = ?1");
  if (!q) return std::unexpected(q.error());
  for (auto& [key, paths] : answering) {
    // A note whose title and file stem give the same key appears twice; sorting and removing
    // duplicates counts it once.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const std::string& path : paths) {
      if (auto b = q->bind(1, path); !b) return std::unexpected(b.error());
      auto rows = q->each_row([&](const Statement& row) {
        auto src = row.text(0), name = row.text(1);
        if (!src || !name) return;
        if (folder && notefile::folder_from_relative_path(*src) != folder) return;
        // A link to this note may use another of its keys; only links spelled as this key count.
        if (!notefile::link_key_is(*name, key)) return;
        Use& u = used[key];
        ++u.spellings[*name];
        u.notes.push_back(std::move(*src));
      });
      // Resetting lets the statement be bound and stepped again for the next path.
      q->reset();
      if (!rows) return std::unexpected(rows.error());
    }
  }

  std::vector<AmbiguousTarget> out;
  for (auto& [key, u] : used) {
    std::vector<std::string>& paths = answering[key];
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::sort(u.notes.begin(), u.notes.end());
    u.notes.erase(std::unique(u.notes.begin(), u.notes.end()), u.notes.end());
    // max_element keeps the first of equal counts, and the map is in byte order, so ties go to the
    // smallest spelling.
    const auto best = std::max_element(u.spellings.begin(), u.spellings.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    out.push_back({best->first, paths.front(), {paths.begin() + 1, paths.end()}, std::move(u.notes)});
  }
  // The output is ordered by the chosen spelling, whereas the map was ordered by key.
  std::sort(out.begin(), out.end(),
            [](const AmbiguousTarget& a, const AmbiguousTarget& b) { return a.name < b.name; });
  return out;
}

}  // namespace store
