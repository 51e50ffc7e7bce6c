#include "store/reindex.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "notefile/links.h"
#include "notefile/note_paths.h"
#include "notefile/title_keys.h"
#include "store/body_tables.h"
#include "store/link_refresh.h"
#include "store/removed_text.h"
#include "util/file_kind.h"
#include "util/fs.h"

namespace store {

namespace fs = std::filesystem;

namespace {

// A run has four phases, each a function below:
//   plan     walk the vault, read the stored rows, pick the files to parse
//            and the rows whose file has gone;
//   parse    parse the picked files, keeping their titles and link keys;
//   resolve  build the resolver the links of those notes need;
//   write    store the notes and prune the gone rows, in group transactions.

// ---- plan

// What a run will do. Both lists are sorted by path and hold each path once.
struct Plan {
  notefile::NotePaths found;  // the note files on disk
  notefile::NotePaths stored;  // the stored rows, with their times and sizes
  std::vector<std::size_t> to_parse;  // into found
  std::vector<std::size_t> to_prune;  // into stored
  std::size_t replaced = 0;  // stored notes about to be written anew
};

// One metadata call, made by the walk, decides whether a stored note's file
// changed.
bool changed(const std::optional<notefile::FileStat>& found,
             const std::optional<notefile::FileStat>& stored) {
  if (!stored) return true;
  if (!found) return true;
  if (std::fabs(found->mtime - stored->mtime) > std::numeric_limits<double>::epsilon()) return true;
  return found->size != stored->size;
}

// Paths go straight into the packed list: a million notes never stand as
// a million strings.
notefile::NotePaths walk(const fs::path& root, bool with_stats) {
  notefile::NotePaths::Builder found(with_stats);
  notefile::for_each_markdown(
      root, root, with_stats,
      [&](std::string_view path, std::optional<notefile::FileStat> stat) { found.add(path, stat); });
  return std::move(found).finish();
}

// Incrementally, a file whose stat matches its stored row is left out.
notefile::Result<Plan> plan(const fs::path& root, Index& index, bool incremental) {
  Plan plan;
  // The stored rows are read first.
  notefile::NotePaths::Builder stored(true);
  auto read = index.for_each_stat(
      [&](std::string_view path, StoredStat s) { stored.add(path, notefile::FileStat{s.mtime, s.size}); });
  if (!read) return std::unexpected(read.error());
  // Paths are unique in the table; keep the first should that ever fail.
  plan.stored = std::move(stored).finish(/*drop_repeats=*/true);
  plan.found = walk(root, incremental);

  // One merge of the two sorted lists.
  std::size_t j = 0;
  for (std::size_t i = 0; i < plan.found.size(); ++i) {
    const std::string_view path = plan.found.path(i);
    for (; j < plan.stored.size() && plan.stored.path(j) < path; ++j) plan.to_prune.push_back(j);
    std::optional<notefile::FileStat> row;
    if (j < plan.stored.size() && plan.stored.path(j) == path) row = plan.stored.stat(j++);
    if (!incremental || changed(plan.found.stat(i), row)) {
      plan.to_parse.push_back(i);
      if (row) ++plan.replaced;
    }
  }
  for (; j < plan.stored.size(); ++j) plan.to_prune.push_back(j);
  return plan;
}

// ---- parse

// The memory a parsed note holds, roughly: its texts and its records.
std::size_t text_bytes(const notefile::ParsedNote& p) {
  const notefile::Note& n = p.note;
  std::size_t bytes = sizeof(notefile::ParsedNote) + p.body.size() + n.path.size() + n.title.size() +
                      n.note_type.size() + n.source_url.size() + n.tags.size() + n.status.size() +
                      n.frontmatter_json.size();
  for (const notefile::Link& l : p.links)
    bytes +=
        sizeof(notefile::Link) + l.dst_name.size() + l.dst_path.size() + (l.dst_key ? l.dst_key->size() : 0);
  return bytes;
}

// ---- resolve

// The resolver of a run's links: the titles just parsed, and the stored
// titles of the notes on disk that were not parsed, are offered once.
class RunResolver {
 public:
  RunResolver(Index& index, const Plan& plan)
      : index_(index), plan_(plan), keys_(plan.found), parsed_(plan.found.size(), false) {
    keys_.reserve(plan.to_parse.size());
  }

  // A title from the parse phase, which stands for the stored one.
  void add_parsed(std::size_t position, std::string_view title) {
    keys_.add(position, title);
    parsed_[position] = true;
  }

  // The link keys of a parsed note's links. While they are few beside the
  // notes, only the stored titles answering to them are read.
  // Once they are many, none are kept: a large run holds no set of them.
  void want(const std::vector<notefile::Link>& links) {
    for (const notefile::Link& l : links) {
      if (many_keys_) return;
      wanted_.insert(key_of(l));
      if (wanted_.size() * kKeysPerNote >= plan_.found.size()) {
        many_keys_ = true;
        wanted_ = {};
      }
    }
  }

  // Reads the stored titles of the notes not parsed. Skipped while no link
  // needs resolving; a later resolve() reads them then.
  notefile::Result<void> offer_stored_titles() {
    if (offered_) return {};
    offered_ = true;
    every_title_ = many_keys_;
    if (every_title_) return index_.for_each_path_title(offer());
    return index_.for_each_key_match(wanted_, offer());
  }

  notefile::Result<void> resolve(std::vector<notefile::Link>& links) {
    if (links.empty()) return {};
    if (auto r = offer_stored_titles(); !r) return r;
    if (!every_title_) {
      // A note parsed again at its write may link by keys not read yet.
      std::unordered_set<std::string> missing;
      for (const notefile::Link& l : links) {
        if (std::string key = key_of(l); !wanted_.contains(key)) missing.insert(std::move(key));
      }
      if (!missing.empty()) {
        if (auto r = index_.for_each_key_match(missing, offer()); !r) return r;
        wanted_.merge(missing);
      }
    }
    for (auto& link : links) link.dst_path = std::string(keys_.resolve_key(key_of(link)));
    return {};
  }

 private:
  // Reading every title beats looking keys up one by one once there is
  // one key for this many notes.
  static constexpr std::size_t kKeysPerNote = 16;

  static std::string key_of(const notefile::Link& l) {
    return l.dst_key ? *l.dst_key : notefile::normalize_link_name(l.dst_name);
  }
  std::function<void(std::string_view, std::string_view)> offer() {
    return [this](std::string_view path, std::string_view title) {
      if (const auto at = plan_.found.find(path); at && !parsed_[*at]) keys_.add(*at, title);
    };
  }

  Index& index_;
  const Plan& plan_;
  notefile::TitleKeys keys_;
  std::vector<bool> parsed_;  // by position in the plan's notes
  std::unordered_set<std::string> wanted_;
  bool many_keys_ = false;
  bool offered_ = false;
  bool every_title_ = true;
};

// ---- parse

// A note chosen for writing, by its position in the plan's notes, and the
// parsed note itself while the held-text budget lasts.
struct Chosen {
  std::size_t position;
  std::unique_ptr<notefile::ParsedNote> held;
};

struct Parsed {
  std::vector<Chosen> chosen;  // in path order; unreadable files left out
  bool any_links = false;
};

// Every chosen note's title is needed before the first write, since any
// note may link to any other; titles go to the resolver, the parsed notes
// are kept up to the held-text budget and the rest parsed again when written.
Parsed parse(const fs::path& root, const Plan& plan, const ReindexLimits& limits, RunResolver& resolver) {
  Parsed parsed;
  parsed.chosen.reserve(plan.to_parse.size());
  std::size_t held_bytes = 0;
  std::size_t done = 0;
  for (const std::size_t i : plan.to_parse) {
    if (limits.progress) limits.progress("reading", done++, plan.to_parse.size());
    const std::string_view path = plan.found.path(i);
    auto note = notefile::parse_note_file(root / path, path);
    if (!note) continue;
    parsed.any_links = parsed.any_links || !note->links.empty();
    resolver.add_parsed(i, note->note.title);
    resolver.want(note->links);
    Chosen c{i, nullptr};
    const std::size_t bytes = text_bytes(*note);
    if (held_bytes + bytes <= limits.held_text_bytes) {
      held_bytes += bytes;
      c.held = std::make_unique<notefile::ParsedNote>(std::move(*note));
    }
    parsed.chosen.push_back(std::move(c));
  }
  return parsed;
}

// ---- write

// Notes written in one run from which the link table's secondary indexes
// are cheaper to build afresh than to keep up row by row.
constexpr std::size_t kBulkWrites = 1000;

// A group of writes shares one transaction: FTS5 flushes its pending terms
// at every commit, which dominates the cost of committing note by note. A
// group ends after ReindexLimits' count of writes or bytes of note text, or
// after holding the write lock for its time, so other writers get a turn.

struct NoteWrites {
  using Item = notefile::ParsedNote;
  static notefile::Result<void> write(Index::Transaction& tx, const notefile::ParsedNote& p) {
    return tx.upsert(p.note, p.links, p.body);
  }
  static std::size_t bytes(const notefile::ParsedNote& p) { return text_bytes(p); }
};

struct Removals {
  using Item = std::string;
  static notefile::Result<void> write(Index::Transaction& tx, const std::string& path) {
    return tx.remove(path);
  }
  static std::size_t bytes(const std::string& path) { return path.size(); }
};

// Writes items in groups, each group in one transaction. The outcome is the
// one of writing each item in a transaction of its own: when a write fails,
// its group is rolled back, the group's earlier items are written again one
// transaction each, and the failure is returned; the failing item's older
// rows stay as they were. An interrupted run leaves whole groups behind.
template <class Writes>
class GroupWriter {
 public:
  using Item = typename Writes::Item;

  GroupWriter(Index& index, const ReindexLimits& limits) : index_(index), limits_(limits) {}
  GroupWriter(const GroupWriter&) = delete;
  GroupWriter& operator=(const GroupWriter&) = delete;

  notefile::Result<void> add(Item item) {
    if (!group_) {
      auto tx = index_.begin();
      if (!tx) return std::unexpected(tx.error());
      group_.emplace(std::move(*tx));
      started_ = std::chrono::steady_clock::now();
      bytes_ = 0;
    }
    if (auto r = Writes::write(*group_, item); !r) {
      group_.reset();
      if (auto replayed = replay(); !replayed) return replayed;
      return r;
    }
    bytes_ += Writes::bytes(item);
    items_.push_back(std::move(item));
    if (items_.size() >= limits_.group_writes || bytes_ >= limits_.group_bytes ||
        std::chrono::steady_clock::now() - started_ >= limits_.group_hold) {
      return commit();
    }
    return {};
  }

  // Commits the open group, if any.
  notefile::Result<void> commit() {
    if (!group_) return {};
    const auto committed = group_->commit();
    group_.reset();
    if (committed) {
      items_.clear();
      return {};
    }
    // The group could not be committed: its items are written one by one,
    // which is what a run without groups would have done.
    return replay();
  }

 private:
  notefile::Result<void> replay() {
    std::vector<Item> items = std::move(items_);
    items_.clear();
    for (const Item& item : items) {
      auto tx = index_.begin();
      if (!tx) return std::unexpected(tx.error());
      if (auto r = Writes::write(*tx, item); !r) return r;
      if (auto r = tx->commit(); !r) return r;
    }
    return {};
  }

  Index& index_;
  const ReindexLimits& limits_;
  std::optional<Index::Transaction> group_;  // rolled back when dropped open
  std::vector<Item> items_;
  std::chrono::steady_clock::time_point started_;
  std::size_t bytes_ = 0;
};

// Stores the chosen notes with their links resolved, counting them.
notefile::Result<void> write_notes(const fs::path& root, Index& index, const ReindexLimits& limits,
                                   const Plan& plan, std::vector<Chosen>& chosen, RunResolver& resolver,
                                   ReindexReport& report) {
  GroupWriter<NoteWrites> notes(index, limits);
  std::size_t done = 0;
  for (Chosen& c : chosen) {
    if (limits.progress) limits.progress("writing", done++, chosen.size());
    std::optional<notefile::ParsedNote> note;
    if (c.held) {
      note = std::move(*c.held);
      c.held.reset();
    } else {
      // When the file changed since the parse phase, this later parse is
      // the one written. A file gone unreadable meanwhile is skipped.
      const std::string_view path = plan.found.path(c.position);
      note = notefile::parse_note_file(root / path, path);
      if (!note) continue;
    }
    if (auto r = resolver.resolve(note->links); !r) {
      if (auto committed = notes.commit(); !committed) return committed;
      return r;
    }
    if (auto r = notes.add(std::move(*note)); !r) return r;
    ++report.indexed;
  }
  return notes.commit();
}

// Removes the rows whose file has gone, counting them.
notefile::Result<void> prune_gone(Index& index, const ReindexLimits& limits, const Plan& plan,
                                  ReindexReport& report) {
  GroupWriter<Removals> removals(index, limits);
  for (const std::size_t j : plan.to_prune) {
    if (auto r = removals.add(std::string(plan.stored.path(j))); !r) return r;
    ++report.pruned;
  }
  return removals.commit();
}

// ---- erase

// An incremental run that replaces or removes at most this many notes keeps
// their old text aside (in memory) and merges the full-text index only when
// a word of it is in no note any more; a larger run, or a full one, merges
// whatever it removed.
constexpr std::size_t kKeptRemovals = 1000;

// The stored text of the notes the run is about to replace or remove, or
// nothing when it is not kept (the run then merges).
std::unique_ptr<RemovedText> keep_removed_text(Index& index, const Plan& plan, bool incremental) {
  const std::size_t removals = plan.replaced + plan.to_prune.size();
  if (!incremental || removals == 0 || removals > kKeptRemovals) return nullptr;
  auto kept = std::make_unique<RemovedText>(index.connection());
  if (!kept->start()) return nullptr;
  for (const std::size_t i : plan.to_parse) {
    const std::string_view path = plan.found.path(i);
    if (plan.stored.find(path) && !kept->keep(path)) return nullptr;
  }
  for (const std::size_t j : plan.to_prune) {
    if (!kept->keep(plan.stored.path(j))) return nullptr;
  }
  return kept;
}

// Text of removed and rewritten notes must not stay behind in the file.
// Their stored rows were overwritten with zeros (secure_delete), so what
// remains is the write-ahead log's older pages, emptied here, and words of
// theirs held by the full-text segments, merged away when no note holds
// them any more.
notefile::Result<void> erase_removed_text(Index& index, RemovedText* kept) {
  const notefile::Result<bool> left = kept ? kept->words_left_behind() : true;
  if (!left || *left) return index.erase_deleted_text();
  index.connection().checkpoint_truncate();
  return {};
}

}  // namespace

notefile::Result<ReindexReport> reindex(const fs::path& root, Index& index, bool incremental) {
  return reindex(root, index, incremental, ReindexLimits{});
}

notefile::Result<ReindexReport> reindex(const fs::path& root, Index& index, bool incremental,
                                        const ReindexLimits& limits) {
  if (!util::is_dir(root)) return std::unexpected(notefile::VaultError::no_vault(util::display_path(root)));
  ReindexReport report;
  [[maybe_unused]] const auto cached = index.use_large_cache();  // only speed rides on it
  // Body tags and CJK text of notes written before they had tables.
  if (body_rows_behind(index.connection())) incremental = false;

  auto planned = plan(root, index, incremental);
  if (!planned) return std::unexpected(planned.error());
  report.scanned = planned->found.size();
  report.unchanged = planned->found.size() - planned->to_parse.size();

  const auto kept = keep_removed_text(index, *planned, incremental);
  RunResolver resolver(index, *planned);
  Parsed parsed = parse(root, *planned, limits, resolver);
  // The stored titles are read before anything is written, as the notes
  // stood when the run began.
  if (parsed.any_links) {
    if (auto r = resolver.offer_stored_titles(); !r) return std::unexpected(r.error());
  }

  // A full run also clears text rows that belong to no note, since new
  // notes are written without looking for older text of theirs.
  if (!incremental) {
    if (auto r = index.prune_orphan_text(); !r) return std::unexpected(r.error());
  }
  // Most of a link row's cost is its two secondary index entries; when
  // most notes are written anew, the indexes are built once at the end.
  const bool bulk = parsed.chosen.size() >= kBulkWrites && parsed.chosen.size() * 2 >= planned->found.size();
  if (bulk) {
    if (auto r = index.drop_link_indexes(); !r) return std::unexpected(r.error());
  }
  auto written = write_notes(root, index, limits, *planned, parsed.chosen, resolver, report);
  if (bulk) {
    auto rebuilt = index.create_link_indexes();
    if (written && !rebuilt) return std::unexpected(rebuilt.error());
  }
  if (!written) return std::unexpected(written.error());
  if (auto r = prune_gone(index, limits, *planned, report); !r) return std::unexpected(r.error());
  if (planned->replaced > 0 || report.pruned > 0) {
    if (auto r = erase_removed_text(index, kept.get()); !r) return std::unexpected(r.error());
  }
  // The link keys of an index last written by another program are built
  // again here rather than by the next capture. They only speed captures
  // up, which read every title when they cannot be built.
  [[maybe_unused]] const auto keyed = index.ensure_link_keys();
  if (!incremental) {
    if (auto r = mark_body_rows_current(index.connection()); !r) return std::unexpected(r.error());
  }
  // Links of notes not read in this run may now lead elsewhere: a full run
  // resolved every link by title and stem, an incremental one only those of
  // the notes it wrote.
  std::vector<std::string> touched;
  if (incremental) {
    for (const Chosen& c : parsed.chosen) touched.emplace_back(planned->found.path(c.position));
    for (const std::size_t j : planned->to_prune) touched.emplace_back(planned->stored.path(j));
  }
  if (auto r = refresh_links(root, index, touched, incremental ? LinkScan::Touched : LinkScan::EveryRow); !r)
    return std::unexpected(r.error());
  return report;
}

namespace {

std::unordered_set<std::string> link_keys(const std::vector<notefile::Link>& links) {
  std::unordered_set<std::string> keys;
  for (const notefile::Link& l : links)
    keys.insert(l.dst_key ? *l.dst_key : notefile::normalize_link_name(l.dst_name));
  return keys;
}

}  // namespace

notefile::Result<void> reindex_one(const fs::path& root, Index& index, std::string_view rel_path) {
  const fs::path full = root / std::string(rel_path);
  struct stat st{};
  if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (auto r = index.remove(rel_path); !r) return r;
    return refresh_links(root, index, {std::string(rel_path)});
  }
  auto note = notefile::parse_note_file(full, rel_path);
  if (!note) return {};
  // Only the titles answering to this note's link keys matter; a note
  // without links needs none.
  const std::unordered_set<std::string> wanted = link_keys(note->links);
  notefile::Resolver resolver = notefile::Resolver::for_keys(wanted);
  if (!resolver.wants_nothing()) {
    const std::string& self = note->note.path;
    auto r = index.for_each_key_match(wanted, [&](std::string_view path, std::string_view title) {
      if (path != self) resolver.add(path, title);
    });
    if (!r) return r;
    resolver.add(self, note->note.title);
  }
  for (auto& link : note->links) {
    link.dst_path = link.dst_key ? resolver.resolve_key(*link.dst_key) : resolver.resolve(link.dst_name);
  }
  if (auto r = index.upsert(note->note, note->links, note->body); !r) return r;
  return refresh_links(root, index, {note->note.path});
}

}  // namespace store
