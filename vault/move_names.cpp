/*
 * Resolves link names as they read before and after a move, through two resolvers (was_ and will_)
 * fed only with notes matching the keys asked about. open either leaves them restricted to keys
 * or, when the key table cannot be ensured, fills them with every title once, after which load
 * does nothing. Each load skips the moved note's stored row and re-adds it under its old path to
 * was_ and under its new path to will_. The accessors load missing keys on demand and keep only
 * the first read failure in error_ instead of returning it.
 */
#include "vault/move_names.h"

#include <algorithm>
#include <utility>

namespace vault {

MoveNames::MoveNames(store::Index& index, std::string from, std::string from_title, std::string to,
                     std::string to_title)
    : index_(&index),
      from_(std::move(from)),
      from_title_(std::move(from_title)),
      to_(std::move(to)),
      to_title_(std::move(to_title)) {}

notefile::Result<MoveNames> MoveNames::open(store::Index& index, std::string from, std::string from_title,
                                            std::string to, std::string to_title) {
  MoveNames names(index, std::move(from), std::move(from_title), std::move(to), std::move(to_title));
  // In this fallback the resolvers become unrestricted, replacing the key-limited ones set by the
  // member initializers.
  if (!index.ensure_link_keys()) {
    // A key table that cannot be built (a read-only index, say): every title.
    names.every_title_ = true;
    names.was_ = notefile::Resolver();
    names.will_ = notefile::Resolver();
    auto r = index.for_each_path_title([&](std::string_view path, std::string_view title) {
      // Skipped here so the moved note is added once, under the path each resolver should see.
      if (path == names.from_) return;
      names.was_.add(path, title);
      names.will_.add(path, title);
      names.offered_.emplace_back(path, title);
    });
    if (!r) return std::unexpected(r.error());
    names.was_.add(names.from_, names.from_title_);
    names.will_.add(names.to_, names.to_title_);
  }
  return names;
}

notefile::Result<void> MoveNames::load(const std::unordered_set<std::string>& keys) {
  if (every_title_) return {};
  std::unordered_set<std::string> fresh;
  for (const std::string& key : keys) {
    // A key is marked loaded before it is read, so a key is read at most once even if that read
    // fails.
    if (loaded_.insert(key).second) fresh.insert(key);
  }
  if (fresh.empty()) return {};
  for (const std::string& key : fresh) {
    // The keys are wanted before notes are added, so the resolvers accept matches for them.
    was_.want(key);
    will_.want(key);
  }
  auto r = index_->for_each_key_match(fresh, [&](std::string_view path, std::string_view title) {
    if (path == from_) return;
    was_.add(path, title);
    will_.add(path, title);
    offered_.emplace_back(path, title);
  });
  if (!r) return r;
  // The moved note is added again after every batch, so it also answers to the keys just loaded.
  was_.add(from_, from_title_);
  will_.add(to_, to_title_);
  return {};
}

void MoveNames::load_key(const std::string& key) {
  if (every_title_ || loaded_.contains(key)) return;
  // Only the first failure is kept; later ones are dropped.
  if (auto r = load({key}); !r && !error_) error_ = r.error();
}

std::string MoveNames::was(std::string_view name) {
  const std::string key = notefile::normalize_link_name(name);
  load_key(key);
  return was_.resolve_key(key);
}

std::string MoveNames::will(std::string_view name) {
  const std::string key = notefile::normalize_link_name(name);
  load_key(key);
  return will_.resolve_key(key);
}

bool MoveNames::indexed(const std::string& path) {
  // The statement is prepared on first use and kept, then reset after each call so it can be bound
  // again.
  if (!note_at_) {
    auto q = index_->connection().prepare("SELECT 1 FROM vault_notes WHERE path = ?1");
    if (!q) {
      if (!error_) error_ = q.error();
      return false;
    }
    note_at_.emplace(std::move(*q));
  }
  auto b = note_at_->bind(1, path);
  auto row = b ? note_at_->step() : notefile::Result<bool>(std::unexpected(b.error()));
  note_at_->reset();
  if (!row) {
    if (!error_) error_ = row.error();
    return false;
  }
  return *row;
}

std::vector<std::string> MoveNames::owners(const std::string& key) {
  load_key(key);
  std::vector<std::string> out;
  for (const auto& [path, title] : offered_) {
    const auto keys = notefile::note_link_keys(path, title);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) out.push_back(path);
  }
  // offered_ can list a path once per load that matched it, so duplicates are removed after
  // sorting.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace vault
