/*
 * Filters and tallies notes by folder and by the comma-separated tags held in the vault_notes
 * table. tag_counts splits every non-empty tags column with split_tags and counts each distinct
 * tag once per note. list_filtered and search_filtered append SQL from filter_sql and then bind
 * values with bind_filters, so both must number parameters in the same order, and the number
 * bind_filters returns is the LIMIT parameter. Both register quelm_has_tag on the connection
 * before preparing. If the full-text query fails to prepare, search_filtered falls back to LIKE
 * matching on title and tags.
 */
#include "vault/tags_query.h"

#include <algorithm>
#include <unordered_map>

#include "util/unicode.h"
#include "vault/query.h"

namespace vault {

namespace {

// Compares each comma-separated piece, trimmed, with the tag exactly; the tag itself is not
// trimmed. The loop runs while start <= size, so a trailing comma still yields one last empty
// piece. For "a, b" and "b", the pieces are "a" and then "b", and the second one matches.
bool has_tag(std::string_view stored, std::string_view tag) {
  std::size_t start = 0;
  while (start <= stored.size()) {
    std::size_t comma = stored.find(',', start);
    if (comma == std::string_view::npos) comma = stored.size();
    if (util::trim(stored.substr(start, comma - start)) == tag) return true;
    start = comma + 1;
  }
  return false;
}

// quelm_has_tag(tags, tag): 1 when the stored tags hold the tag.
void has_tag_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* a = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const auto* b = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  // A NULL argument gives 0 rather than a NULL result, so the WHERE test simply fails.
  if (!a || !b) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  // The length comes from sqlite3_value_bytes, read after the text, so the view spans the whole
  // value rather than stopping at a NUL.
  const std::string_view stored(a, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
  const std::string_view tag(b, static_cast<std::size_t>(sqlite3_value_bytes(argv[1])));
  sqlite3_result_int(ctx, has_tag(stored, tag) ? 1 : 0);
}

Result<void> register_has_tag(sqlite3* db) {
  // Registered deterministic with no user data. Each query call registers it again, which replaces
  // the earlier definition on that connection.
  if (sqlite3_create_function_v2(db, "quelm_has_tag", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 has_tag_function, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(sqlite_error(db));
  }
  return {};
}

// " AND ..." for the folder (parameter `next`) and each tag (the following
// parameters); `prefix` names the notes table.
std::string filter_sql(std::string_view prefix, bool folder, std::size_t tags, int next) {
  std::string sql;
  // next++ hands later parameters the following numbers. For prefix "n.", a folder, two tags and
  // next 2: " AND n.folder = ?2 AND instr(n.tags, ?3) > 0 AND quelm_has_tag(n.tags, ?3) AND
  // instr(n.tags, ?4) > 0 AND quelm_has_tag(n.tags, ?4)".
  if (folder) sql += " AND " + std::string(prefix) + "folder = ?" + std::to_string(next++);
  for (std::size_t i = 0; i < tags; ++i) {
    // instr() passes over most rows without calling the function.
    const std::string p = "?" + std::to_string(next++);
    // One parameter number feeds both tests, so each tag is bound once.
    sql += " AND instr(" + std::string(prefix) + "tags, " + p + ") > 0 AND quelm_has_tag(" +
           std::string(prefix) + "tags, " + p + ")";
  }
  return sql;
}

Result<int> bind_filters(Query& q, std::optional<Folder> folder, const std::vector<std::string>& tags,
                         int next) {
  // Must bind in filter_sql's order: folder first, then tags. Stops at the first failed bind.
  if (folder) {
    if (auto b = q.bind(next++, type_word(*folder)); !b) return std::unexpected(b.error());
  }
  for (const auto& t : tags) {
    if (auto b = q.bind(next++, t); !b) return std::unexpected(b.error());
  }
  return next;
}

}  // namespace

// Trims pieces, drops empty ones and keeps only the first of any duplicate, in stored order. "x,
// ,x,y" gives ["x","y"].
std::vector<std::string> split_tags(std::string_view stored) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= stored.size()) {
    std::size_t comma = stored.find(',', start);
    if (comma == std::string_view::npos) comma = stored.size();
    const auto piece = util::trim(stored.substr(start, comma - start));
    if (!piece.empty() && std::find(out.begin(), out.end(), piece) == out.end()) out.emplace_back(piece);
    start = comma + 1;
  }
  return out;
}

Result<std::vector<TagCount>> tag_counts(Index& index) {
  sqlite3* db = index.connection();
  auto q = Query::prepare(db, "SELECT tags FROM vault_notes WHERE tags != ''");
  if (!q) return std::unexpected(q.error());
  std::unordered_map<std::string, std::int64_t> counts;
  while (q->next()) {
    if (auto tags = q->text(0)) {
      // split_tags has already removed duplicates, so a tag repeated within one note counts once.
      for (auto& t : split_tags(*tags)) ++counts[std::move(t)];
    }
  }
  // A step error ends the loop just like the end of rows, so failure is checked only afterwards.
  if (q->failed()) return std::unexpected(sqlite_error(db));
  std::vector<TagCount> out;
  out.reserve(counts.size());
  for (auto& [tag, n] : counts) out.push_back({tag, n});
  // Orders by note count descending, with ties ordered by tag name ascending.
  std::sort(out.begin(), out.end(), [](const TagCount& a, const TagCount& b) {
    return a.notes != b.notes ? a.notes > b.notes : a.tag < b.tag;
  });
  return out;
}

Result<std::vector<Note>> list_filtered(Index& index, std::optional<Folder> folder,
                                        const std::vector<std::string>& tags, std::int64_t limit) {
  sqlite3* db = index.connection();
  if (auto r = register_has_tag(db); !r) return std::unexpected(r.error());
  // "WHERE 1" lets every filter start with AND. With a folder and two tags, the filters use ?1 to
  // ?3 and LIMIT is ?4.
  const std::string sql =
      "SELECT path, folder, title, note_type, source_url, tags, status, credibility, frontmatter, mtime, "
      "size, created_at FROM vault_notes WHERE 1" +
      filter_sql("", folder.has_value(), tags.size(), 1) + " ORDER BY mtime DESC LIMIT ?" +
      std::to_string(1 + (folder ? 1 : 0) + tags.size());
  auto q = Query::prepare(db, sql);
  if (!q) return std::unexpected(q.error());
  auto next = bind_filters(*q, folder, tags, 1);
  if (!next) return std::unexpected(next.error());
  if (auto b = q->bind(*next, limit); !b) return std::unexpected(b.error());
  std::vector<Note> notes;
  while (q->next()) {
    auto path = q->text(0), fold = q->text(1), title = q->text(2), type = q->text(3), url = q->text(4),
         tg = q->text(5), status = q->text(6), fm = q->text(8);
    auto cred = q->real(7), mtime = q->real(9), created = q->real(11);
    auto size = q->integer(10);
    // A row where any column reads back empty is skipped instead of failing the whole list.
    if (!path || !fold || !title || !type || !url || !tg || !status || !fm || !cred || !mtime || !created ||
        !size) {
      continue;
    }
    notes.push_back(Note{std::move(*path), std::move(*fold), std::move(*title), std::move(*type),
                         std::move(*url), std::move(*tg), std::move(*status), *cred, std::move(*fm), *mtime,
                         *size, *created});
  }
  return notes;
}

Result<std::vector<Hit>> search_filtered(Index& index, std::string_view query, std::optional<Folder> folder,
                                         const std::vector<std::string>& tags, std::int64_t limit) {
  std::vector<Hit> hits;
  const auto terms = vault::tokens(query);
  // No tokens means no query: an empty result is returned without touching the database.
  if (terms.empty()) return hits;
  sqlite3* db = index.connection();
  if (auto r = register_has_tag(db); !r) return std::unexpected(r.error());
  // Parameter 1 is the match expression and the filters start at 2, so LIMIT follows them: 2 +
  // folder + tag count.
  const int limit_param = static_cast<int>(2 + (folder ? 1 : 0) + tags.size());
  const std::string sql =
      "SELECT n.path, n.title, n.folder, snippet(vault_fts, 2, '', '', ' … ', 12) "
      "FROM vault_fts f JOIN vault_notes n ON n.path = f.path WHERE vault_fts MATCH ?1" +
      filter_sql("n.", folder.has_value(), tags.size(), 2) + " ORDER BY rank LIMIT ?" +
      std::to_string(limit_param);
  // A failed prepare is not returned as an error; control falls through to the LIKE query below.
  // Bind errors after a successful prepare are returned.
  if (auto q = Query::prepare(db, sql)) {
    if (auto b = q->bind(1, fts_match_expr(terms)); !b) return std::unexpected(b.error());
    auto next = bind_filters(*q, folder, tags, 2);
    if (!next) return std::unexpected(next.error());
    if (auto b = q->bind(*next, limit); !b) return std::unexpected(b.error());
    while (q->next()) {
      auto path = q->text(0), title = q->text(1), fold = q->text(2), snippet = q->text(3);
      if (path && title && fold && snippet)
        hits.push_back({std::move(*path), std::move(*title), std::move(*fold), std::move(*snippet)});
    }
    return hits;
  }
  // The full-text table is unusable: match titles and tags, as search does.
  std::string pattern = "%";
  // Terms "foo" and "bar" give "%foo%bar%", which matches them in that order with anything
  // between.
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i) pattern += '%';
    pattern += terms[i];
  }
  pattern += '%';
  const std::string fallback =
      "SELECT path, title, folder FROM vault_notes WHERE (title LIKE ?1 OR tags LIKE ?1)" +
      filter_sql("", folder.has_value(), tags.size(), 2) + " ORDER BY mtime DESC LIMIT ?" +
      std::to_string(limit_param);
  auto q = Query::prepare(db, fallback);
  if (!q) return std::unexpected(q.error());
  if (auto b = q->bind(1, pattern); !b) return std::unexpected(b.error());
  auto next = bind_filters(*q, folder, tags, 2);
  if (!next) return std::unexpected(next.error());
  if (auto b = q->bind(*next, limit); !b) return std::unexpected(b.error());
  while (q->next()) {
    auto path = q->text(0), title = q->text(1), fold = q->text(2);
    // This query has no snippet, so the hit's snippet is left empty.
    if (path && title && fold) hits.push_back({std::move(*path), std::move(*title), std::move(*fold), {}});
  }
  return hits;
}

}  // namespace vault
