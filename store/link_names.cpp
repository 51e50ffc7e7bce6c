/*
 * Works out which link keys a set of stored notes answers to, and tests link names against them.
 * for_each_alias reads aliases from each note's stored front matter and splits the text into
 * pieces. AnsweredNames::of gathers the keys of each note's path and title, then of its aliases,
 * into one set. may_reach consults that set for a name, and for the last part of a path name.
 */
#include "store/link_names.h"

#include <algorithm>

#include "notefile/links.h"
#include "notefile/markdown_links.h"
#include "store/sqlite.h"
#include "util/unicode.h"

namespace store {

namespace {

// Pieces of a front-matter list as the header reader joins it ("A, B"),
// each without quotes or the brackets of a flow list.
std::vector<std::string_view> alias_pieces(std::string_view value) {
  std::vector<std::string_view> out;
  value = util::trim(value);
  if (value.starts_with('[') && value.ends_with(']')) value = value.substr(1, value.size() - 2);
  for (;;) {
    const std::size_t comma = value.find(',');
    std::string_view piece = util::trim(value.substr(0, comma));
    // Matching quotes are stripped, so "A" gives A; a lone quote or a mismatched pair stays.
    if (piece.size() >= 2 && (piece.front() == '"' || piece.front() == '\'') && piece.back() == piece.front())
      piece = piece.substr(1, piece.size() - 2);
    // A piece that is empty or blank once unquoted, as from A,,B or " ", is dropped.
    if (!util::trim(piece).empty()) out.push_back(piece);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return out;
}

// json_valid guards json_extract against front matter that is not JSON, and aliases wins over
// alias. The instr test skips notes that never mention alias. An array comes back as JSON text
// such as ["A","B"], which alias_pieces takes apart.
constexpr const char* kAliases =
    "SELECT path, CASE WHEN json_valid(frontmatter) THEN coalesce(json_extract(frontmatter, "
    "'$.aliases'), json_extract(frontmatter, '$.alias')) END AS a FROM vault_notes "
    "WHERE instr(frontmatter, '\"alias') > 0 AND a IS NOT NULL";

}  // namespace

notefile::Result<void> for_each_alias(Index& index,
                                      const std::function<void(std::string_view, std::string_view)>& visit,
                                      const std::vector<std::string>* paths) {
  // With paths given, one statement serves every path: ?1 is rebound and the statement reset after
  // each run of rows.
  auto q = index.connection().prepare(std::string(kAliases) + (paths ? " AND path = ?1" : ""));
  if (!q) return std::unexpected(q.error());
  const auto each = [&] {
    return q->each_row([&](const Statement& s) {
      const auto path = s.text_view(0), value = s.text_view(1);
      if (!path || !value) return;
      for (const std::string_view piece : alias_pieces(*value))
        visit(*path, notefile::normalize_link_name(piece));
    });
  };
  if (!paths) return each();
  for (const std::string& path : *paths) {
    if (auto b = q->bind(1, path); !b) return b;
    auto r = each();
    q->reset();
    if (!r) return r;
  }
  return {};
}

notefile::Result<AnsweredNames> AnsweredNames::of(Index& index, const std::vector<std::string>& paths) {
  AnsweredNames names;
  // No paths means no keys, and the database is not touched.
  if (paths.empty()) return names;
  auto title = index.connection().prepare("SELECT title FROM vault_notes WHERE path = ?1");
  if (!title) return std::unexpected(title.error());
  for (const std::string& path : paths) {
    if (auto b = title->bind(1, path); !b) return std::unexpected(b.error());
    auto r = title->each_row([&](const Statement& s) {
      if (const auto t = s.text_view(0)) {
        for (std::string& key : notefile::note_link_keys(path, *t)) names.keys_.insert(std::move(key));
      }
    });
    title->reset();
    if (!r) return std::unexpected(r.error());
  }
  auto r = for_each_alias(
      index, [&](std::string_view, std::string_view key) { names.keys_.emplace(key); }, &paths);
  if (!r) return std::unexpected(r.error());
  return names;
}

bool AnsweredNames::may_reach(std::string_view name) const {
  if (keys_.empty()) return false;
  // Few keys are compared one by one, without building the name's key.
  const auto answers = [&](std::string_view text) {
    // Past eight keys, normalizing the name once and looking it up in the hash set beats comparing
    // it with each key.
    if (keys_.size() > 8) return keys_.contains(notefile::normalize_link_name(text));
    return std::any_of(keys_.begin(), keys_.end(),
                       [&](const std::string& key) { return notefile::link_key_is(text, key); });
  };
  if (answers(name)) return true;
  // A path names the note by its file name, so the last part's key is its
  // stem's key.
  const std::size_t slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (notefile::names_markdown_file(last)) last.remove_suffix(3);
  // When the name has neither a slash nor .md, last is the name itself and was just checked.
  // Raw/Note.md is tried again as Note.
  return last.size() != name.size() && answers(last);
}

}  // namespace store
