#include "vault/reindex.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "util/fs.h"
#include "vault/links.h"

namespace vault {

namespace {

// One metadata call decides whether a stored note's file changed.
bool changed(const std::filesystem::path& full, const std::map<std::string, StoredStat>& stored,
             const std::string& rel) {
  auto it = stored.find(rel);
  if (it == stored.end()) return true;
  const auto now = stat_file(full);
  if (!now) return true;
  if (std::fabs(now->mtime - it->second.mtime) > std::numeric_limits<double>::epsilon()) return true;
  return now->size != it->second.size;
}

std::vector<std::pair<std::string, std::string>> in_path_order(const std::map<std::string, std::string>& titles) {
  return {titles.begin(), titles.end()};
}

bool directory_exists(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Result<ReindexReport> reindex(const std::filesystem::path& root, Index& index, bool incremental) {
  if (!directory_exists(root)) return std::unexpected(VaultError::no_vault(util::display_path(root)));
  ReindexReport report;

  std::vector<std::string> paths;
  collect_markdown(root, root, paths);
  std::sort(paths.begin(), paths.end());
  report.scanned = paths.size();

  auto stored = index.stat_map();
  if (!stored) return std::unexpected(stored.error());

  // A full run also clears text rows that belong to no note, since new
  // notes are written without looking for older text of theirs.
  if (!incremental) {
    if (auto r = index.prune_orphan_text(); !r) return std::unexpected(r.error());
  }

  std::vector<std::string> to_parse;
  if (incremental) {
    for (const auto& p : paths) {
      if (changed(root / p, *stored, p)) to_parse.push_back(p);
    }
  } else {
    to_parse = paths;
  }

  std::vector<ParsedNote> parsed;
  for (const auto& p : to_parse) {
    if (auto note = parse_note_file(root / p, p)) parsed.push_back(std::move(*note));
  }
  const std::set<std::string> scanned(paths.begin(), paths.end());
  report.unchanged = paths.size() - to_parse.size();

  // The resolver is only needed for the links of notes about to be written.
  Resolver resolver;
  if (!parsed.empty()) {
    auto stored_titles = index.path_titles();
    if (!stored_titles) return std::unexpected(stored_titles.error());
    std::map<std::string, std::string> titles(stored_titles->begin(), stored_titles->end());
    for (const auto& note : parsed) titles[note.note.path] = note.note.title;
    std::erase_if(titles, [&](const auto& kv) { return !scanned.contains(kv.first); });
    resolver = Resolver::build(in_path_order(titles));
  }

  for (auto& note : parsed) {
    for (auto& link : note.links) link.dst_path = resolver.resolve(link.dst_name);
    if (auto r = index.upsert(note.note, note.links, note.body); !r) return std::unexpected(r.error());
    ++report.indexed;
  }
  for (const auto& [path, stat] : *stored) {
    if (scanned.contains(path)) continue;
    if (auto r = index.remove(path); !r) return std::unexpected(r.error());
    ++report.pruned;
  }
  return report;
}

Result<void> reindex_one(const std::filesystem::path& root, Index& index, std::string_view rel_path) {
  const std::filesystem::path full = root / std::string(rel_path);
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return index.remove(rel_path);
  auto note = parse_note_file(full, rel_path);
  if (!note) return {};
  auto stored_titles = index.path_titles();
  if (!stored_titles) return std::unexpected(stored_titles.error());
  std::map<std::string, std::string> titles(stored_titles->begin(), stored_titles->end());
  titles[note->note.path] = note->note.title;
  const Resolver resolver = Resolver::build(in_path_order(titles));
  for (auto& link : note->links) link.dst_path = resolver.resolve(link.dst_name);
  return index.upsert(note->note, note->links, note->body);
}

}  // namespace vault
