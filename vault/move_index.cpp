#include "vault/move_index.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_set>

#include "notefile/links.h"
#include "notefile/markdown_links.h"
#include "notefile/notes_parse.h"
#include "store/link_refresh.h"
#include "store/sqlite.h"
#include "vault/move_links.h"
#include "vault/move_names.h"

namespace vault {

namespace fs = std::filesystem;

namespace {

struct StoredLink {
  std::string src, name, dst, kind;
};

constexpr const char* kLinkColumns = "SELECT rowid, src_path, dst_name, dst_path, kind FROM vault_links ";

// The rows of a query on vault_links (columns as kLinkColumns) that `keep`
// takes, by rowid.
template <class Keep>
notefile::Result<void> collect(store::Statement& q, std::map<std::int64_t, StoredLink>& rows, Keep&& keep) {
  auto r = q.each_row([&](const store::Statement& s) {
    auto rowid = s.integer(0);
    auto src = s.text(1), name = s.text(2), dst = s.text(3), kind = s.text(4);
    if (!rowid || !src || !name || !dst || !kind) return;
    StoredLink l{std::move(*src), std::move(*name), std::move(*dst), std::move(*kind)};
    if (keep(l)) rows.emplace(*rowid, std::move(l));
  });
  q.reset();
  return r;
}

bool holds(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

notefile::Result<void> index_move(const fs::path& croot, store::Index& index, const MovePlan& plan) {
  // One move writes many pages of the same B-trees: keep them in memory.
  if (auto r = index.use_large_cache(); !r) return r;
  auto names = MoveNames::open(index, plan.from, plan.from_title, plan.to, plan.to_title);
  if (!names) return std::unexpected(names.error());
  const std::vector<std::string> to_keys = notefile::note_link_keys(plan.to, plan.to_title);
  const std::vector<std::string> from_keys = notefile::note_link_keys(plan.from, plan.from_title);
  std::vector<std::string> affected = from_keys;
  affected.insert(affected.end(), to_keys.begin(), to_keys.end());

  // The notes written, parsed again. A rewritten note's link keeps its
  // stored target unless the move can change it: a name the moved note
  // answered or answers to, one stored as leading to the old path, or a
  // name the rewrite wrote. The moved note's links are all resolved afresh.
  store::Connection& db = index.connection();
  auto stored = db.prepare("SELECT dst_name, kind, dst_path FROM vault_links WHERE src_path = ?1");
  if (!stored) return std::unexpected(stored.error());
  std::vector<notefile::ParsedNote> written;
  std::vector<notefile::Link*> fresh;
  std::unordered_set<std::string> wanted(to_keys.begin(), to_keys.end());
  std::vector<std::string> paths{plan.to};
  for (const auto& rw : plan.rewrites) paths.push_back(rw.path);
  written.reserve(paths.size());
  for (const std::string& path : paths) {
    auto parsed = notefile::parse_note_file(croot / path, path);
    if (!parsed) continue;
    std::map<std::pair<std::string, std::string>, std::string> before;
    if (path != plan.to) {
      if (auto b = stored->bind(1, path); !b) return b;
      auto r = stored->each_row([&](const store::Statement& s) {
        auto name = s.text(0), kind = s.text(1), dst = s.text(2);
        if (name && kind && dst)
          before.emplace(std::pair{std::move(*name), std::move(*kind)}, std::move(*dst));
      });
      stored->reset();
      if (!r) return r;
    }
    written.push_back(std::move(*parsed));
    for (notefile::Link& l : written.back().links) {
      const std::string key = notefile::normalize_link_name(l.dst_name);
      const auto it = before.find({l.dst_name, l.kind});
      if (it != before.end() && it->second != plan.from && !holds(affected, key)) {
        l.dst_path = it->second;
        continue;
      }
      wanted.insert(key);
      fresh.push_back(&l);
    }
  }
  // The keys of the links still leading to the old path, read now: keys
  // read inside the transaction would find the key table out of step.
  {
    auto q = db.prepare("SELECT dst_name FROM vault_links WHERE dst_path = ?1");
    if (!q) return std::unexpected(q.error());
    if (auto b = q->bind(1, plan.from); !b) return b;
    auto r = q->each_row([&](const store::Statement& s) {
      if (auto name = s.text_view(0)) wanted.insert(notefile::normalize_link_name(*name));
    });
    if (!r) return r;
  }
  if (auto r = names->load(wanted); !r) return r;
  // Links the key rule leaves without a note go through the other rules.
  std::set<std::tuple<std::string, std::string, std::string>> unresolved;
  for (std::size_t i = 0, n = 0; i < written.size(); ++i) {
    for (notefile::Link& l : written[i].links) {
      if (n < fresh.size() && fresh[n] == &l) {
        l.dst_path = names->will(l.dst_name);
        if (l.dst_path.empty()) unresolved.emplace(written[i].note.path, l.dst_name, l.kind);
        ++n;
      }
    }
  }
  // The owners of the keys the note answers to after the move, read
  // before the transaction changes them.
  std::vector<std::vector<std::string>> owners;
  for (const std::string& key : to_keys) owners.push_back(names->owners(key));
  if (names->error()) return std::unexpected(*names->error());

  auto tx = index.begin();
  if (!tx) return std::unexpected(tx.error());
  if (auto r = tx->remove(plan.from); !r) return r;
  for (const auto& p : written) {
    if (auto r = tx->upsert(p.note, p.links, p.body); !r) return r;
  }

  // Links elsewhere that the key rule may now send elsewhere: those stored
  // as leading to the old path, and those by a key the note now answers to
  // (stored as leading to another note with that key, or to the note a
  // later rule found for it when no note had the key).
  std::map<std::int64_t, StoredLink> by_key;
  auto to_path = db.prepare(std::string(kLinkColumns) + "WHERE dst_path = ?1");
  if (!to_path) return std::unexpected(to_path.error());
  const auto rows_to = [&](const std::string& path, const auto& keep) -> notefile::Result<void> {
    if (auto b = to_path->bind(1, path); !b) return b;
    return collect(*to_path, by_key, keep);
  };
  if (auto r = rows_to(plan.from, [](const StoredLink&) { return true; }); !r) return r;
  for (std::size_t k = 0; k < to_keys.size(); ++k) {
    const std::string& key = to_keys[k];
    const auto with_key = [&](const StoredLink& l) { return notefile::link_key_is(l.name, key); };
    std::vector<std::string> holders = owners[k];
    if (holders.empty() && !holds(from_keys, key)) {
      auto aliased = store::alias_holders(index, key);
      if (!aliased) return std::unexpected(aliased.error());
      holders = std::move(*aliased);
      if (key.find_first_of("./") != std::string::npos) {
        // Paths and files may have answered to such a name: every row.
        auto all = db.prepare(kLinkColumns);
        if (!all) return std::unexpected(all.error());
        if (auto r = collect(*all, by_key, with_key); !r) return r;
      }
    }
    for (const std::string& holder : holders) {
      if (auto r = rows_to(holder, with_key); !r) return r;
    }
  }
  auto update = db.prepare("UPDATE vault_links SET dst_path = ?1 WHERE rowid = ?2");
  if (!update) return std::unexpected(update.error());
  const auto set = [&](std::int64_t rowid, const std::string& path) -> notefile::Result<void> {
    if (auto b = update->bind_all(path, rowid); !b) return b;
    auto r = update->run();
    update->reset();
    return r;
  };
  std::unordered_set<std::int64_t> emptied;
  for (const auto& [rowid, l] : by_key) {
    if (l.src == plan.from) continue;
    const std::string now = names->will(l.name);
    if (now == l.dst) continue;
    if (auto r = set(rowid, now); !r) return r;
    if (now.empty()) emptied.insert(rowid);
  }
  // Links without a target: those by a key the note now answers to lead to
  // it; those that name its path, those just emptied and the new ones the
  // key rule left alone go through every rule again.
  std::vector<std::int64_t> again;
  std::map<std::int64_t, std::string> keyed;  // rowid, name
  {
    auto q = db.prepare(std::string(kLinkColumns) + "WHERE dst_path = ''");
    if (!q) return std::unexpected(q.error());
    auto rows = q->each_row([&](const store::Statement& s) {
      auto rowid = s.integer(0);
      auto src = s.text_view(1), name = s.text_view(2), kind = s.text_view(4);
      if (!rowid || !src || !name || !kind) return;
      if (std::any_of(to_keys.begin(), to_keys.end(),
                      [&](const std::string& key) { return notefile::link_key_is(*name, key); })) {
        keyed.emplace(*rowid, *name);
        return;
      }
      const bool md_stem = notefile::names_markdown_file(*name) &&
                           name->find('/') == std::string_view::npos &&
                           holds(to_keys, notefile::normalize_link_name(name->substr(0, name->size() - 3)));
      if (md_stem || may_name(*name, plan.to) || emptied.contains(*rowid) ||
          unresolved.contains({std::string(*src), std::string(*name), std::string(*kind)})) {
        again.push_back(*rowid);
      }
    });
    if (!rows) return rows;
  }
  for (const auto& [rowid, name] : keyed) {
    const std::string now = names->will(name);
    if (now.empty()) {
      again.push_back(rowid);
    } else if (auto r = set(rowid, now); !r) {
      return r;
    }
  }
  if (names->error()) return std::unexpected(*names->error());
  if (auto r = store::refresh_link_rows(croot, index, again); !r) return r;
  return tx->commit();
}

}  // namespace vault
