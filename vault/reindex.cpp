#include "vault/reindex.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "util/file_kind.h"
#include "util/fs.h"
#include "vault/links.h"

namespace vault {

namespace {

// A group of writes shares one transaction: FTS5 flushes its pending terms
// at every commit, which dominates the cost of committing note by note. A
// group ends after ReindexLimits' count of writes or bytes of note text, or
// after holding the write lock for its time, so other writers get a turn.

// The memory a parsed note holds, roughly: its texts and its records.
std::size_t text_bytes(const ParsedNote& p) {
  const Note& n = p.note;
  std::size_t bytes = sizeof(ParsedNote) + p.body.size() + n.path.size() + n.title.size() +
                      n.note_type.size() + n.source_url.size() + n.tags.size() + n.status.size() +
                      n.frontmatter_json.size();
  for (const Link& l : p.links)
    bytes += sizeof(Link) + l.src_path.size() + l.dst_name.size() + l.dst_path.size();
  return bytes;
}

struct NoteWrites {
  using Item = ParsedNote;
  static Result<void> in_group(Index& index, const ParsedNote& p) {
    return index.upsert_in_group(p.note, p.links, p.body);
  }
  static Result<void> alone(Index& index, const ParsedNote& p) {
    return index.upsert(p.note, p.links, p.body);
  }
  static std::size_t bytes(const ParsedNote& p) { return text_bytes(p); }
};

struct Removals {
  using Item = std::string;
  static Result<void> in_group(Index& index, const std::string& path) { return index.remove_in_group(path); }
  static Result<void> alone(Index& index, const std::string& path) { return index.remove(path); }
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
  ~GroupWriter() {
    if (open_) index_.rollback_group();
  }

  Result<void> add(Item item) {
    if (!open_) {
      if (auto r = index_.begin_group(); !r) return r;
      open_ = true;
      started_ = std::chrono::steady_clock::now();
      bytes_ = 0;
    }
    if (auto r = Writes::in_group(index_, item); !r) return write_alone_after_failure(r.error());
    bytes_ += Writes::bytes(item);
    items_.push_back(std::move(item));
    if (items_.size() >= limits_.group_writes || bytes_ >= limits_.group_bytes ||
        std::chrono::steady_clock::now() - started_ >= limits_.group_hold) {
      return commit();
    }
    return {};
  }

  // Commits the open group, if any.
  Result<void> commit() {
    if (!open_) return {};
    if (index_.commit_group()) {
      open_ = false;
      items_.clear();
      return {};
    }
    // The group could not be committed: its items are written one by one,
    // which is what a run without groups would have done.
    index_.rollback_group();
    open_ = false;
    return replay();
  }

 private:
  Result<void> write_alone_after_failure(VaultError error) {
    index_.rollback_group();
    open_ = false;
    if (auto r = replay(); !r) return r;
    return std::unexpected(std::move(error));
  }

  Result<void> replay() {
    std::vector<Item> items = std::move(items_);
    items_.clear();
    for (const Item& item : items) {
      if (auto r = Writes::alone(index_, item); !r) return r;
    }
    return {};
  }

  Index& index_;
  const ReindexLimits& limits_;
  std::vector<Item> items_;
  bool open_ = false;
  std::chrono::steady_clock::time_point started_;
  std::size_t bytes_ = 0;
};

// One metadata call, made by the walk, decides whether a stored note's file
// changed.
bool changed(const FoundNote& found, const StoredStat* stored) {
  if (!stored) return true;
  if (!found.stat) return true;
  if (std::fabs(found.stat->mtime - stored->mtime) > std::numeric_limits<double>::epsilon()) return true;
  return found.stat->size != stored->size;
}

bool contains_sorted(const std::vector<FoundNote>& found, std::string_view path) {
  auto it = std::lower_bound(found.begin(), found.end(), path,
                             [](const FoundNote& f, std::string_view p) { return f.path < p; });
  return it != found.end() && it->path == path;
}

// A note chosen for writing: its title for the resolver, and the parsed
// note itself while the held-text budget lasts.
struct Chosen {
  std::string path;
  std::string title;
  std::unique_ptr<ParsedNote> held;
};

bool contains_sorted(const std::vector<Chosen>& chosen, std::string_view path) {
  auto it = std::lower_bound(chosen.begin(), chosen.end(), path,
                             [](const Chosen& c, std::string_view p) { return c.path < p; });
  return it != chosen.end() && it->path == path;
}

std::unordered_set<std::string> link_keys(const std::vector<Link>& links) {
  std::unordered_set<std::string> keys;
  for (const Link& l : links) keys.insert(normalize_link_name(l.dst_name));
  return keys;
}

}  // namespace

Result<ReindexReport> reindex(const std::filesystem::path& root, Index& index, bool incremental) {
  return reindex(root, index, incremental, ReindexLimits{});
}

Result<ReindexReport> reindex(const std::filesystem::path& root, Index& index, bool incremental,
                              const ReindexLimits& limits) {
  if (!util::is_dir(root)) return std::unexpected(VaultError::no_vault(util::display_path(root)));
  ReindexReport report;

  // The stored rows are read first only to size the list of files; nothing
  // is written before both are read.
  auto stored = index.stat_list();
  if (!stored) return std::unexpected(stored.error());

  std::vector<FoundNote> found;
  if (incremental) {
    found.reserve(stored->size() + stored->size() / 8 + 16);
    collect_markdown_with_stats(root, root, found);
  } else {
    std::vector<std::string> paths;
    collect_markdown(root, root, paths);
    found.reserve(paths.size());
    for (auto& p : paths) found.push_back(FoundNote{std::move(p), std::nullopt});
  }
  std::sort(found.begin(), found.end(),
            [](const FoundNote& a, const FoundNote& b) { return a.path < b.path; });
  report.scanned = found.size();

  // A full run also clears text rows that belong to no note, since new
  // notes are written without looking for older text of theirs.
  if (!incremental) {
    if (auto r = index.prune_orphan_text(); !r) return std::unexpected(r.error());
  }

  // One merge of the sorted scanned paths with the sorted stored rows picks
  // the files to parse and the rows whose file has gone.
  std::vector<const std::string*> to_parse;
  std::vector<const std::string*> to_prune;
  {
    // Both lists are sorted and hold each path once.
    std::size_t j = 0;
    for (const FoundNote& f : found) {
      for (; j < stored->size() && (*stored)[j].first < f.path; ++j) to_prune.push_back(&(*stored)[j].first);
      const StoredStat* row = nullptr;
      if (j < stored->size() && (*stored)[j].first == f.path) row = &(*stored)[j++].second;
      if (!incremental || changed(f, row)) to_parse.push_back(&f.path);
    }
    for (; j < stored->size(); ++j) to_prune.push_back(&(*stored)[j].first);
  }
  report.unchanged = found.size() - to_parse.size();

  // First pass: every chosen note's title (the resolver needs them all
  // before the first write) and the keys its links will look up.
  std::vector<Chosen> chosen;
  std::unordered_set<std::string> wanted;
  std::size_t held_bytes = 0;
  for (const std::string* p : to_parse) {
    auto note = parse_note_file(root / *p, *p);
    if (!note) continue;
    wanted.merge(link_keys(note->links));
    Chosen c{*p, note->note.title, nullptr};
    const std::size_t bytes = text_bytes(*note);
    if (held_bytes + bytes <= limits.held_text_bytes) {
      held_bytes += bytes;
      c.held = std::make_unique<ParsedNote>(std::move(*note));
    }
    chosen.push_back(std::move(c));
  }

  // The resolver keeps only the keys the links ask for. It is offered the
  // stored titles of notes still on disk, with the titles just parsed in
  // place of their stored ones.
  Resolver resolver = Resolver::for_keys(std::move(wanted));
  auto offer_titles = [&]() -> Result<void> {
    if (resolver.wants_nothing()) return {};
    auto r = index.for_each_path_title([&](std::string_view path, std::string_view title) {
      if (!contains_sorted(chosen, path) && contains_sorted(found, path)) resolver.add(path, title);
    });
    if (!r) return r;
    for (const Chosen& c : chosen) resolver.add(c.path, c.title);
    return {};
  };
  if (!chosen.empty()) {
    if (auto r = offer_titles(); !r) return std::unexpected(r.error());
  }

  GroupWriter<NoteWrites> notes(index, limits);
  for (Chosen& c : chosen) {
    std::optional<ParsedNote> note;
    bool new_keys = false;
    if (c.held) {
      note = std::move(*c.held);
      c.held.reset();
    } else {
      // Parsed again: when the file changed since the first pass, this
      // later parse is the one written, and its links may ask for keys the
      // first pass did not see. A file gone unreadable meanwhile is skipped.
      note = parse_note_file(root / c.path, c.path);
      if (!note) continue;
      for (auto& key : link_keys(note->links)) {
        if (!resolver.wants(key)) {
          resolver.want(std::move(key));
          new_keys = true;
        }
      }
    }
    if (new_keys) {
      if (auto r = offer_titles(); !r) {
        if (auto done = notes.commit(); !done) return std::unexpected(done.error());
        return std::unexpected(r.error());
      }
    }
    for (auto& link : note->links) link.dst_path = resolver.resolve(link.dst_name);
    if (auto r = notes.add(std::move(*note)); !r) return std::unexpected(r.error());
    ++report.indexed;
  }
  if (auto r = notes.commit(); !r) return std::unexpected(r.error());

  GroupWriter<Removals> removals(index, limits);
  for (const std::string* path : to_prune) {
    if (auto r = removals.add(*path); !r) return std::unexpected(r.error());
    ++report.pruned;
  }
  if (auto r = removals.commit(); !r) return std::unexpected(r.error());
  return report;
}

Result<void> reindex_one(const std::filesystem::path& root, Index& index, std::string_view rel_path) {
  const std::filesystem::path full = root / std::string(rel_path);
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return index.remove(rel_path);
  auto note = parse_note_file(full, rel_path);
  if (!note) return {};
  // Only the titles answering to this note's link keys matter; a note
  // without links needs none.
  Resolver resolver = Resolver::for_keys(link_keys(note->links));
  if (!resolver.wants_nothing()) {
    const std::string& self = note->note.path;
    auto r = index.for_each_path_title([&](std::string_view path, std::string_view title) {
      if (path != self) resolver.add(path, title);
    });
    if (!r) return r;
    resolver.add(self, note->note.title);
  }
  for (auto& link : note->links) link.dst_path = resolver.resolve(link.dst_name);
  return index.upsert(note->note, note->links, note->body);
}

}  // namespace vault
