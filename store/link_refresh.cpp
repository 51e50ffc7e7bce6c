#include "store/link_refresh.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "notefile/links.h"
#include "notefile/markdown_links.h"
#include "store/link_names.h"
#include "store/sqlite.h"
#include "util/unicode.h"
#include "util/walk.h"

namespace store {

namespace fs = std::filesystem;

namespace {

struct Row {
  std::string src;
  std::string name;
  std::string dst;
  std::string kind;
  std::string key;
  // A link without a target that no note written or removed may reach:
  // only a file that appeared since may be its target now.
  bool files_only = false;
};

using Rows = std::map<std::int64_t, Row>;  // by rowid

constexpr const char* kRowColumns =
    "SELECT l.rowid, l.src_path, l.dst_name, l.dst_path, l.kind FROM vault_links l ";

// Rows of a query on vault_links (columns as kRowColumns), each kept when
// `keep` says so.
template <class Keep>
notefile::Result<void> collect(Statement& q, Rows& rows, Keep&& keep) {
  return q.each_row([&](const Statement& s) {
    auto rowid = s.integer(0);
    auto src = s.text(1), name = s.text(2), dst = s.text(3), kind = s.text(4);
    if (!rowid || !src || !name || !dst || !kind || rows.contains(*rowid)) return;
    Row r{std::move(*src), std::move(*name), std::move(*dst), std::move(*kind), {}};
    r.key = notefile::normalize_link_name(r.name);
    if (keep(r)) rows.emplace(*rowid, std::move(r));
  });
}

// The rows with these rowids, each kept when `keep` says so.
template <class Keep>
notefile::Result<void> collect_rows(Index& index, const std::vector<std::int64_t>& rowids, Rows& rows,
                                    Keep&& keep) {
  if (rowids.empty()) return {};
  auto q = index.connection().prepare(std::string(kRowColumns) + "WHERE l.rowid = ?1");
  if (!q) return std::unexpected(q.error());
  for (const std::int64_t rowid : rowids) {
    if (auto b = q->bind(1, rowid); !b) return b;
    auto r = collect(*q, rows, keep);
    q->reset();
    if (!r) return r;
  }
  return {};
}

struct Scope {
  bool keys_usable = false;  // the key table is in step
  bool every_gone_target = false;  // look for links to gone notes in every row
};

// The links without a target that may have one now. A full run looks at
// every one (and at links to gone notes); an incremental one at those a
// note it wrote may reach by name, and, through the file rule alone, at
// those naming a file: the walk sees only notes, so an attachment that
// appeared since is found by looking.
notefile::Result<void> targetless_rows(Index& index, const AnsweredNames& names, bool every_row, Rows& rows) {
  Connection& db = index.connection();
  if (every_row) {
    auto q = db.prepare(std::string(kRowColumns) +
                        "WHERE l.dst_path = '' OR (substr(l.dst_path, -3) = '.md' AND NOT EXISTS "
                        "(SELECT 1 FROM vault_notes n WHERE n.path = l.dst_path))");
    if (!q) return std::unexpected(q.error());
    return collect(*q, rows, [](const Row&) { return true; });
  }
  // The names alone first, from the index holding only these links (the
  // planner would take the one of every target path); the whole rows of
  // those kept.
  constexpr const char* kNames = " WHERE dst_path = ''";
  auto names_q = db.prepare(std::string("SELECT rowid, dst_name FROM vault_links INDEXED BY "
                                        "idx_vault_links_targetless") +
                            kNames);
  if (!names_q) names_q = db.prepare(std::string("SELECT rowid, dst_name FROM vault_links") + kNames);
  if (!names_q) return std::unexpected(names_q.error());
  std::vector<std::int64_t> reached, files;
  auto r = names_q->each_row([&](const Statement& s) {
    const auto rowid = s.integer(0);
    const auto name = s.text_view(1);
    if (!rowid || !name) return;
    if (names.may_reach(*name)) {
      reached.push_back(*rowid);
    } else if (name->find_first_of("./") != std::string_view::npos) {
      files.push_back(*rowid);
    }
  });
  if (!r) return r;
  if (auto c = collect_rows(index, reached, rows, [](const Row&) { return true; }); !c) return c;
  return collect_rows(index, files, rows, [](Row& row) {
    row.files_only = true;
    return row.kind != "supersedes";
  });
}

// The rows a change of the notes at `touched` may resolve differently.
notefile::Result<Rows> affected_rows(Index& index, const std::vector<std::string>& touched,
                                     const Scope& scope) {
  Connection& db = index.connection();
  Rows rows;
  auto names = AnsweredNames::of(index, scope.every_gone_target ? std::vector<std::string>{} : touched);
  if (!names) return std::unexpected(names.error());
  if (auto r = targetless_rows(index, *names, scope.every_gone_target, rows); !r)
    return std::unexpected(r.error());
  if (touched.empty()) return rows;
  auto to = db.prepare(std::string(kRowColumns) + "WHERE l.dst_path = ?1");
  if (!to) return std::unexpected(to.error());
  const auto rows_to = [&](const std::string& path, const auto& keep) -> notefile::Result<void> {
    if (auto b = to->bind(1, path); !b) return b;
    auto r = collect(*to, rows, keep);
    to->reset();
    return r;
  };
  for (const std::string& path : touched) {
    if (auto r = rows_to(path, [](const Row&) { return true; }); !r) return std::unexpected(r.error());
  }
  // Links a written note now answers to by title, stem or alias that lead
  // to a note answering by an alias: the title rule comes first, and among
  // aliases the smallest path.
  if (!names->empty()) {
    std::unordered_set<std::string> holders;
    auto r = for_each_alias(index, [&](std::string_view path, std::string_view key) {
      if (names->keys().contains(std::string(key))) holders.emplace(path);
    });
    if (!r) return std::unexpected(r.error());
    for (const std::string& holder : holders) {
      if (auto c = rows_to(holder, [&](const Row& row) { return names->keys().contains(row.key); }); !c)
        return std::unexpected(c.error());
    }
  }
  if (!scope.keys_usable) return rows;
  auto title = db.prepare("SELECT title FROM vault_notes WHERE path = ?1");
  // Links now going to a note with a greater path that answers to a key
  // the touched note answers to as well.
  auto owned = db.prepare(std::string(kRowColumns) +
                          "JOIN vault_link_keys k ON l.dst_path = k.path WHERE k.key = ?1 AND k.path > ?2");
  if (!title) return std::unexpected(title.error());
  if (!owned) return std::unexpected(owned.error());
  for (const std::string& path : touched) {
    std::optional<std::string> held;
    if (auto b = title->bind(1, path); !b) return std::unexpected(b.error());
    auto found = title->step();
    if (found && *found) held = title->text(0);
    title->reset();
    if (!found) return std::unexpected(found.error());
    if (!held) continue;
    for (const std::string& key : notefile::note_link_keys(path, *held)) {
      if (auto b = owned->bind_all(key, path); !b) return std::unexpected(b.error());
      auto o = collect(*owned, rows, [&](const Row& row) { return row.key == key; });
      owned->reset();
      if (!o) return std::unexpected(o.error());
    }
  }
  return rows;
}

// The key of the file stem a name like "Note.md" gives, when it names no
// folder; nothing otherwise.
std::optional<std::string> md_stem_key(std::string_view name) {
  if (!notefile::names_markdown_file(name) || name.find('/') != std::string_view::npos) return std::nullopt;
  return notefile::normalize_link_name(name.substr(0, name.size() - 3));
}

// Everything the later rules read, each loaded on first need.
class Lookups {
 public:
  Lookups(const fs::path& root, Index& index) : root_(root), index_(index) {}

  notefile::Result<std::string> alias(const std::string& key) {
    if (!aliases_) {
      aliases_.emplace();
      auto r = for_each_alias(index_, [&](std::string_view path, std::string_view alias_key) {
        auto [it, inserted] = aliases_->try_emplace(std::string(alias_key), path);
        if (!inserted && it->second > path) it->second = path;
      });
      if (!r) return std::unexpected(r.error());
    }
    const auto it = aliases_->find(key);
    return it == aliases_->end() ? std::string() : it->second;
  }

  notefile::Result<bool> is_note(const std::string& path) {
    if (!note_at_) {
      auto q = index_.connection().prepare("SELECT 1 FROM vault_notes WHERE path = ?1");
      if (!q) return std::unexpected(q.error());
      note_at_.emplace(std::move(*q));
    }
    if (auto b = note_at_->bind(1, path); !b) return std::unexpected(b.error());
    auto row = note_at_->step();
    note_at_->reset();
    return row;
  }

  // The smallest note path ending in the name, or the name with ".md",
  // after a slash: [[Folder/Note]] written in a vault whose root is now a
  // folder of this one.
  notefile::Result<std::string> note_by_suffix(const std::string& name) {
    if (!by_suffix_) {
      auto q = index_.connection().prepare(
          "SELECT min(path) FROM vault_notes WHERE substr(path, -length(?1) - 1) = '/' || ?1");
      if (!q) return std::unexpected(q.error());
      by_suffix_.emplace(std::move(*q));
    }
    std::vector<std::string> tails{name};
    if (!notefile::names_markdown_file(name)) tails.push_back(name + ".md");
    for (const std::string& tail : tails) {
      if (auto b = by_suffix_->bind(1, tail); !b) return std::unexpected(b.error());
      auto row = by_suffix_->step();
      std::string found = row && *row ? by_suffix_->text(0).value_or("") : std::string();
      by_suffix_->reset();
      if (!row) return std::unexpected(row.error());
      if (!found.empty()) return found;
    }
    return std::string();
  }

  // A file of the vault other than a Markdown file, at one of the paths,
  // else the smallest path of a file whose path ends in the name after a
  // slash (for a bare file name: of that name, in any case).
  std::string file(const std::vector<std::string>& paths, std::string_view name) {
    if (!files_) walk_files();
    for (const std::string& p : paths) {
      if (files_->contains(p)) return p;
    }
    if (name.find('/') == std::string_view::npos) {
      const auto it = by_name_.find(util::to_lower(name));
      return it == by_name_.end() ? std::string() : it->second;
    }
    if (name.starts_with('.')) return {};
    const std::string tail = "/" + std::string(name);
    std::string best;
    for (const std::string& p : *files_) {
      if (p.ends_with(tail) && (best.empty() || p < best)) best = p;
    }
    return best;
  }

 private:
  void walk_files() {
    files_.emplace();
    util::walk_tree(root_, std::string(), /*follow_links=*/false,
                    [&](const util::DirEntry& e, const std::string& dir) -> std::optional<std::string> {
                      if (e.name.empty() || e.name.front() == '.' || !util::valid_utf8(e.name))
                        return std::nullopt;
                      std::string rel = dir.empty() ? std::string(e.name) : dir + "/" + std::string(e.name);
                      if (e.is_dir) return rel;
                      if (notefile::names_markdown_file(e.name)) return std::nullopt;
                      auto [it, inserted] = by_name_.try_emplace(util::to_lower(e.name), rel);
                      if (!inserted && it->second > rel) it->second = rel;
                      files_->insert(std::move(rel));
                      return std::nullopt;
                    });
  }

  const fs::path& root_;
  Index& index_;
  std::optional<std::unordered_map<std::string, std::string>> aliases_;
  std::optional<Statement> note_at_;
  std::optional<Statement> by_suffix_;
  std::optional<std::unordered_set<std::string>> files_;
  std::unordered_map<std::string, std::string> by_name_;
};

notefile::Result<std::string> resolve_row(const Row& row, const notefile::Resolver& keys, Lookups& more) {
  if (row.files_only) return more.file(notefile::link_path_candidates(row.src, row.name), row.name);
  if (std::string by_key = keys.resolve_key(row.key); !by_key.empty()) return by_key;
  auto by_alias = more.alias(row.key);
  if (!by_alias || !by_alias->empty() || row.kind == "supersedes") return by_alias;
  const std::vector<std::string> paths = notefile::link_path_candidates(row.src, row.name);
  for (const std::string& p : paths) {
    auto note = more.is_note(p);
    if (!note) return std::unexpected(note.error());
    if (*note) return p;
  }
  if (const auto stem = md_stem_key(row.name)) {
    if (std::string by_stem = keys.resolve_key(*stem); !by_stem.empty()) return by_stem;
  }
  if (row.name.find('/') != std::string::npos && !row.name.starts_with('.')) {
    auto by_suffix = more.note_by_suffix(row.name);
    if (!by_suffix || !by_suffix->empty()) return by_suffix;
  }
  if (row.name.find_first_of("./") == std::string::npos) return std::string();
  return more.file(paths, row.name);
}

// Resolves the rows again and stores the targets that changed.
notefile::Result<void> resolve_again(const fs::path& root, Index& index, const Rows& rows) {
  if (rows.empty()) return {};
  std::unordered_set<std::string> wanted;
  for (const auto& [rowid, row] : rows) {
    if (row.files_only) continue;
    wanted.insert(row.key);
    if (auto stem = md_stem_key(row.name)) wanted.insert(std::move(*stem));
  }
  notefile::Resolver keys = notefile::Resolver::for_keys(wanted);
  auto offered = index.for_each_key_match(
      wanted, [&](std::string_view path, std::string_view title) { keys.add(path, title); });
  if (!offered) return offered;
  Lookups more(root, index);
  auto update = index.connection().prepare("UPDATE vault_links SET dst_path = ?1 WHERE rowid = ?2");
  if (!update) return std::unexpected(update.error());
  for (const auto& [rowid, row] : rows) {
    auto now = resolve_row(row, keys, more);
    if (!now) return std::unexpected(now.error());
    if (*now == row.dst) continue;
    if (auto b = update->bind_all(*now, rowid); !b) return b;
    auto r = update->run();
    update->reset();
    if (!r) return r;
  }
  return {};
}

notefile::Result<void> refresh(const fs::path& root, Index& index, const std::vector<std::string>& touched,
                               const Scope& scope) {
  auto rows = affected_rows(index, touched, scope);
  if (!rows) return std::unexpected(rows.error());
  return resolve_again(root, index, *rows);
}

}  // namespace

notefile::Result<void> refresh_links_in_transaction(const fs::path& root, Index& index,
                                                    const std::vector<std::string>& touched) {
  return refresh(root, index, touched, Scope{});
}

notefile::Result<void> refresh_link_rows(const fs::path& root, Index& index,
                                         const std::vector<std::int64_t>& rowids) {
  Rows rows;
  if (auto r = collect_rows(index, rowids, rows, [](const Row&) { return true; }); !r) return r;
  return resolve_again(root, index, rows);
}

notefile::Result<std::vector<std::string>> alias_holders(Index& index, const std::string& key) {
  std::vector<std::string> out;
  auto r = for_each_alias(index, [&](std::string_view path, std::string_view alias_key) {
    if (alias_key == key) out.emplace_back(path);
  });
  if (!r) return std::unexpected(r.error());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

notefile::Result<void> refresh_links(const fs::path& root, Index& index,
                                     const std::vector<std::string>& touched, LinkScan scan) {
  // The key table answers for the owners of a touched note's keys only
  // while it is in step; it is built before the transaction opens.
  const Scope scope{.keys_usable = index.ensure_link_keys().has_value(),
                    .every_gone_target = scan == LinkScan::EveryRow};
  auto tx = index.begin();
  if (!tx) return std::unexpected(tx.error());
  if (auto r = refresh(root, index, touched, scope); !r) return r;
  return tx->commit();
}

}  // namespace store
