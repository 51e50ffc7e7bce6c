/*
 * Answers link questions from the index's vault_links and vault_notes tables: each function
 * prepares its queries, binds the path where there is one, steps through the rows with each_row
 * and passes any failure up as an unexpected error. Rows with a NULL text column are skipped, not
 * reported. The folder filter is applied in C++ through in_folder on the row's source path after
 * the query, not in SQL. link_graph calls dangling_targets for its dangling list, so both use the
 * same folder filter.
 */
#include "store/links_query.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "notefile/links.h"
#include "notefile/location.h"
#include "store/sqlite.h"
#include "store/tags_query.h"

namespace store {

namespace fs = std::filesystem;

namespace {

// With no folder every path passes; otherwise the folder derived from the relative path must equal
// the given one.
bool in_folder(std::string_view path, std::optional<notefile::Folder> folder) {
  return !folder || notefile::folder_from_relative_path(path) == folder;
}

}  // namespace

// The root is canonicalized too, so the note's resolved path and the root are in the same form
// before lexically_relative; generic_string gives forward slashes, the form the tables store.
notefile::Result<std::string> indexed_path(const fs::path& root, std::string_view rel) {
  auto full = notefile::resolve_note(root, rel);
  if (!full) return std::unexpected(full.error());
  auto croot = notefile::canonical_root(root);
  if (!croot) return std::unexpected(croot.error());
  return full->lexically_relative(*croot).generic_string();
}

// Runs two queries: the outgoing links in stored order, then the backlinks whose stored target is
// exactly this path.
notefile::Result<NoteLinks> note_links(Index& index, std::string_view path) {
  Connection& db = index.connection();
  NoteLinks out;
  {
    // rowid order is the order upsert stored the links: the note's order.
    auto q = db.prepare(
        "SELECT l.dst_name, CASE WHEN n.path IS NULL AND substr(l.dst_path, -3) != '.md' "
        "THEN l.dst_path ELSE n.path END, l.kind FROM vault_links l "
        "LEFT JOIN vault_notes n ON n.path = l.dst_path AND l.dst_path != '' "
        "WHERE l.src_path = ?1 ORDER BY l.rowid");
    if (!q) return std::unexpected(q.error());
    if (auto b = q->bind(1, path); !b) return std::unexpected(b.error());
    auto rows = q->each_row([&](const Statement& row) {
      auto name = row.text(0), kind = row.text(2);
      // A row whose name or kind is NULL is dropped rather than added with empty fields.
      if (!name || !kind) return;
      out.outgoing.push_back({std::move(*name), row.text(1).value_or(""), std::move(*kind)});
    });
    if (!rows) return std::unexpected(rows.error());
  }
  auto q = db.prepare(
      "SELECT src_path, dst_name, kind FROM vault_links "
      "WHERE dst_path = ?1 ORDER BY src_path, rowid");
  if (!q) return std::unexpected(q.error());
  if (auto b = q->bind(1, path); !b) return std::unexpected(b.error());
  auto rows = q->each_row([&](const Statement& row) {
    auto src = row.text(0), name = row.text(1), kind = row.text(2);
    if (src && name && kind) out.backlinks.push_back({std::move(*src), std::move(*name), std::move(*kind)});
  });
  if (!rows) return std::unexpected(rows.error());
  return out;
}

notefile::Result<std::vector<DanglingTarget>> dangling_targets(Index& index,
                                                               std::optional<notefile::Folder> folder) {
  Connection& db = index.connection();
  // Index-driven, never a pass over every link row: the links without a
  // target, then those whose target note is gone, found by stepping through
  // the distinct targets of the target index. The order of the rows does not
  // matter: the groups are sorted below.
  auto q = db.prepare(
      "WITH RECURSIVE targets(p) AS ("
      "SELECT (SELECT min(dst_path) FROM vault_links WHERE dst_path > '') UNION ALL "
      "SELECT (SELECT min(dst_path) FROM vault_links WHERE dst_path > targets.p) FROM targets "
      "WHERE targets.p IS NOT NULL) "
      "SELECT src_path, dst_name FROM vault_links WHERE dst_path = '' UNION ALL "
      "SELECT l.src_path, l.dst_name FROM targets JOIN vault_links l ON l.dst_path = targets.p "
      "WHERE substr(targets.p, -3) = '.md' "
      "AND NOT EXISTS (SELECT 1 FROM vault_notes n WHERE n.path = targets.p)");
  if (!q) return std::unexpected(q.error());
  // spellings counts link rows per written name; notes collects the source path of each row,
  // duplicates included until they are removed below.
  struct Group {
    std::map<std::string, std::size_t> spellings;
    std::vector<std::string> notes;
  };
  std::unordered_map<std::string, Group> groups;
  auto rows = q->each_row([&](const Statement& row) {
    auto src = row.text(0), name = row.text(1);
    if (!src || !name || !in_folder(*src, folder)) return;
    // Names with the same normalized link key share one group, whatever their spelling.
    Group& g = groups[notefile::normalize_link_name(*name)];
    ++g.spellings[*name];
    g.notes.push_back(std::move(*src));
  });
  if (!rows) return std::unexpected(rows.error());
  std::vector<DanglingTarget> out;
  out.reserve(groups.size());
  for (auto& [key, g] : groups) {
    std::sort(g.notes.begin(), g.notes.end());
    // A note holding a supersedes entry and a wikilink to the same name
    // counts once.
    g.notes.erase(std::unique(g.notes.begin(), g.notes.end()), g.notes.end());
    // max_element keeps the first of equal counts, and the map is in byte order, so with {"Topic":
    // 2, "topic": 2} the name is "Topic". Counts are per link row, not per distinct note.
    const auto best = std::max_element(g.spellings.begin(), g.spellings.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    out.push_back({best->first, std::move(g.notes)});
  }
  // Most distinct notes first; equal counts fall back to the chosen name.
  std::sort(out.begin(), out.end(), [](const DanglingTarget& a, const DanglingTarget& b) {
    if (a.notes.size() != b.notes.size()) return a.notes.size() > b.notes.size();
    return a.name < b.name;
  });
  return out;
}

notefile::Result<std::vector<OrphanNote>> orphan_notes(Index& index, std::optional<notefile::Folder> folder) {
  Connection& db = index.connection();
  // Both NOT EXISTS checks exclude self-links; an unresolved link out still counts, since its
  // empty dst_path never equals n.path.
  auto q = db.prepare(
      "SELECT n.path, n.title FROM vault_notes n WHERE "
      "NOT EXISTS (SELECT 1 FROM vault_links l "
      "WHERE l.src_path = n.path AND l.dst_path != n.path) AND "
      "NOT EXISTS (SELECT 1 FROM vault_links l "
      "WHERE l.dst_path = n.path AND l.src_path != n.path) "
      "ORDER BY n.path");
  if (!q) return std::unexpected(q.error());
  std::vector<OrphanNote> out;
  auto rows = q->each_row([&](const Statement& row) {
    auto path = row.text(0), title = row.text(1);
    if (path && title && in_folder(*path, folder)) out.push_back({std::move(*path), std::move(*title)});
  });
  if (!rows) return std::unexpected(rows.error());
  return out;
}

notefile::Result<LinkGraph> link_graph(Index& index, std::optional<notefile::Folder> folder) {
  Connection& db = index.connection();
  LinkGraph out;
  std::unordered_set<std::string> shown;
  {
    // The two inner joins keep only links whose source and target are both indexed notes, so file
    // targets and gone notes give no edge; DISTINCT merges repeated links and links of both kinds
    // between one pair.
    auto q = db.prepare(
        "SELECT DISTINCT l.src_path, l.dst_path FROM vault_links l "
        "JOIN vault_notes s ON s.path = l.src_path "
        "JOIN vault_notes d ON d.path = l.dst_path "
        "WHERE l.dst_path != '' AND l.src_path != l.dst_path ORDER BY 1, 2");
    if (!q) return std::unexpected(q.error());
    auto rows = q->each_row([&](const Statement& row) {
      auto src = row.text(0), dst = row.text(1);
      // The folder filter applies only to the source, and the target is recorded in shown so the
      // note list below includes it even when it lies outside the folder.
      if (!src || !dst || !in_folder(*src, folder)) return;
      shown.insert(*src);
      shown.insert(*dst);
      out.edges.push_back({std::move(*src), std::move(*dst)});
    });
    if (!rows) return std::unexpected(rows.error());
  }
  auto q = db.prepare("SELECT path, title, folder, tags FROM vault_notes ORDER BY path");
  if (!q) return std::unexpected(q.error());
  auto rows = q->each_row([&](const Statement& row) {
    auto path = row.text(0), title = row.text(1), word = row.text(2), tags = row.text(3);
    if (!path || !title || !word || !tags) return;
    // A note is listed if it is in the folder or is an endpoint of a kept edge.
    if (!in_folder(*path, folder) && !shown.contains(*path)) return;
    out.notes.push_back({std::move(*path), std::move(*title), std::move(*word), split_tags(*tags)});
  });
  if (!rows) return std::unexpected(rows.error());
  // This is a separate query, so the dangling list can reflect index changes made after the
  // queries above.
  auto dangling = dangling_targets(index, folder);
  if (!dangling) return std::unexpected(dangling.error());
  out.dangling = std::move(*dangling);
  return out;
}

}  // namespace store
