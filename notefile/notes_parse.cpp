#include "notefile/notes_parse.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "notefile/date.h"
#include "notefile/folder.h"
#include "notefile/links.h"
#include "notefile/markdown_links.h"
#include "notefile/note_format.h"
#include "secrets/names.h"
#include "secrets/redact.h"
#include "util/fs.h"
#include "util/json.h"
#include "util/unicode.h"
#include "util/walk.h"

namespace notefile {

namespace {

// Seconds since the epoch; 0 for an instant before it.
double epoch_seconds(long long sec, long long nsec) {
  if (sec < 0) return 0;
  return static_cast<double>(sec) + static_cast<double>(nsec) / 1e9;
}

struct FileFacts {
  double mtime = 0;
  double created = 0;
  std::int64_t size = 0;
};

// Modification time, birth time (falling back to the modification time)
// and size, following links; all zero when the metadata cannot be read.
FileFacts file_facts(const fs::path& path) {
  FileFacts f;
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx sx{};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
    f.mtime = epoch_seconds(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    f.created =
        (sx.stx_mask & STATX_BTIME) ? epoch_seconds(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : f.mtime;
    f.size = static_cast<std::int64_t>(sx.stx_size);
    return f;
  }
#endif
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return f;
#if defined(__APPLE__)
  f.mtime = epoch_seconds(st.st_mtimespec.tv_sec, st.st_mtimespec.tv_nsec);
  f.created = epoch_seconds(st.st_birthtimespec.tv_sec, st.st_birthtimespec.tv_nsec);
#else
  f.mtime = epoch_seconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  f.created = f.mtime;
#endif
  f.size = static_cast<std::int64_t>(st.st_size);
  return f;
}

std::string_view value_or_empty(const std::map<std::string, std::string>& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? std::string_view() : std::string_view(it->second);
}

const std::string* find(const std::map<std::string, std::string>& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? nullptr : &it->second;
}

std::string title_of(const Frontmatter& fm, const std::string& stem) {
  if (const auto* t = find(fm.header, "title")) return std::string(util::trim(*t));
  std::string_view body = fm.body;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view line = body.substr(start, end - start);
    if (line.starts_with("# ")) return std::string(util::trim(line.substr(2)));
    start = end + 1;
  }
  return std::string(util::trim(stem));
}

std::string_view trim_supersedes_piece(std::string_view s) {
  auto strip = [](char c) { return c == ' ' || c == '[' || c == ']'; };
  while (!s.empty() && strip(s.front())) s.remove_prefix(1);
  while (!s.empty() && strip(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

namespace {

FileStat file_stat_of(const struct stat& st) {
#if defined(__APPLE__)
  const double mtime = epoch_seconds(st.st_mtimespec.tv_sec, st.st_mtimespec.tv_nsec);
#else
  const double mtime = epoch_seconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
#endif
  return FileStat{mtime, static_cast<std::int64_t>(st.st_size)};
}

// The walk behind collect_markdown: calls found(rel_path, dir_fd, name,
// exact) for every note file, `exact` telling whether rel_path spells the
// file's real path (no invalid UTF-8 was replaced on the way).
template <class Found>
void walk_notes(const fs::path& root, const fs::path& dir, Found&& found) {
  // The relative path of the starting directory, with forward slashes.
  const fs::path rel_dir = dir.lexically_relative(root);
  if (rel_dir.empty()) return;
  std::string prefix;
  bool exact = true;
  for (const auto& part : rel_dir) {
    const std::string& s = part.native();
    if (s == "..") return;  // not below the root
    if (s == "." || s.empty()) continue;
    exact = exact && util::valid_utf8(s);
    prefix += util::to_valid_utf8(s);
    prefix += '/';
  }

  // Each directory is entered with its relative path (ending in '/') and
  // whether that path is exact.
  struct Place {
    std::string rel;
    bool exact;
  };
  std::string rel_path;
  util::walk_tree(dir, Place{std::move(prefix), exact}, /*follow_links=*/false,
                  [&](const util::DirEntry& e, const Place& here) -> std::optional<Place> {
                    const std::string_view raw_name = e.name;
                    if (raw_name.empty() || raw_name.front() == '.') return std::nullopt;
                    const bool name_valid = util::valid_utf8(raw_name);
                    const auto append_name = [&](std::string& rel) {
                      if (name_valid) {
                        rel += raw_name;
                      } else {
                        rel += util::to_valid_utf8(raw_name);
                      }
                    };
                    if (e.is_dir) {
                      std::string rel = here.rel;
                      append_name(rel);
                      rel += '/';
                      return Place{std::move(rel), here.exact && name_valid};
                    }
                    if (raw_name.size() > 2 && raw_name.ends_with(".md")) {
                      rel_path = here.rel;
                      append_name(rel_path);
                      if (folder_from_relative_path(rel_path)) {
                        // A directory entry's name, which ends in a NUL.
                        const char* entry =
                            raw_name.data();  // NOLINT(bugprone-suspicious-stringview-data-usage)
                        found(rel_path, e.dir_fd, entry, here.exact && name_valid);
                      }
                    }
                    return std::nullopt;
                  });
}

}  // namespace

std::optional<FileStat> stat_file(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return file_stat_of(st);
}

namespace {

// The walk's files, held back in groups so that one redaction tells which
// paths hold a key; those are no notes.
class KeyFilter {
 public:
  explicit KeyFilter(const std::function<void(std::string_view, std::optional<FileStat>)>& visit)
      : visit_(visit) {}
  void add(const std::string& rel, std::optional<FileStat> stat) {
    held_.emplace_back(rel, stat);
    if (held_.size() == kGroup) flush();
  }
  void flush() {
    std::vector<std::string_view> paths;
    paths.reserve(held_.size());
    for (const auto& [rel, stat] : held_) paths.push_back(rel);
    const std::vector<bool> keyed = secrets::hold_keys(paths);
    for (std::size_t i = 0; i < held_.size(); ++i) {
      if (!keyed[i]) visit_(held_[i].first, held_[i].second);
    }
    held_.clear();
  }

 private:
  static constexpr std::size_t kGroup = 1024;
  const std::function<void(std::string_view, std::optional<FileStat>)>& visit_;
  std::vector<std::pair<std::string, std::optional<FileStat>>> held_;
};

}  // namespace

void collect_markdown(const fs::path& root, const fs::path& dir, std::vector<std::string>& out) {
  for_each_markdown(root, dir, false,
                    [&](std::string_view rel, std::optional<FileStat>) { out.emplace_back(rel); });
}

void for_each_markdown(const fs::path& root, const fs::path& dir, bool with_stats,
                       const std::function<void(std::string_view, std::optional<FileStat>)>& visit) {
  KeyFilter filter(visit);
  walk_notes(root, dir, [&](const std::string& rel, int dir_fd, const char* name, bool exact) {
    if (!with_stats) {
      filter.add(rel, std::nullopt);
      return;
    }
    struct stat st{};
    // A replaced name is looked up as spelt, like every later use of it.
    const int rc = exact ? ::fstatat(dir_fd, name, &st, 0) : ::stat((root / rel).c_str(), &st);
    filter.add(rel, rc == 0 ? std::optional<FileStat>(file_stat_of(st)) : std::nullopt);
  });
  filter.flush();
}

std::vector<std::string> note_paths(const fs::path& root) {
  std::vector<std::string> out;
  collect_markdown(root, root, out);
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<double> parse_float(std::string_view text) {
  std::string_view s = text;
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return std::nullopt;
  }
  if (s.empty() || s.starts_with('+') || s.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ptr != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large becomes an infinity, too small zero, as strtod rounds them.
    const std::string copy(s);
    return std::strtod(copy.c_str(), nullptr);
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

std::optional<ParsedNote> parse_note_file(const fs::path& full_path, std::string_view rel_path) {
  const auto folder = folder_from_relative_path(rel_path);
  if (!folder || secrets::holds_key(rel_path)) return std::nullopt;
  auto text = util::read_regular_file_text(full_path);
  if (!text) return std::nullopt;
  // Everything the index keeps of a note passes redaction, also for files
  // placed or edited by hand; the file itself stays as it is.
  *text = secrets::SecretRedactor().redact(*text).text;
  Frontmatter fm = split_frontmatter(*text);
  const auto stem = path_stem(rel_path);
  if (!stem) return std::nullopt;
  const auto& h = fm.header;

  ParsedNote p;
  Note& n = p.note;
  n.path = std::string(rel_path);
  n.folder = std::string(type_word(*folder));
  n.title = title_of(fm, *stem);
  const auto* type = find(h, "type");
  n.note_type = type ? *type : n.folder;
  const std::string* url = find(h, "source-url");
  if (!url) url = find(h, "source_url");
  if (!url) url = find(h, "source");
  n.source_url = url ? *url : std::string();
  n.tags = std::string(value_or_empty(h, "tags"));
  const auto* status = find(h, "status");
  n.status = status ? *status : std::string("active");
  if (const auto* cred = find(h, "credibility")) {
    const auto v = parse_float(*cred);
    // NaN cannot be stored in a NOT NULL column: it counts as unparsable.
    n.credibility = (v && !std::isnan(*v)) ? *v : 0.0;
  }
  // The header's keys are distinct (a map's), so they are appended to the
  // ordered object's member list directly: its operator[] looks every key
  // up linearly, which made a header of many keys quadratic.
  util::Json fields = util::Json::object();
  auto& members =
      static_cast<std::vector<util::Json::object_t::value_type>&>(fields.get_ref<util::Json::object_t&>());
  members.reserve(h.size());
  for (const auto& [k, v] : h) members.emplace_back(k, v);
  n.frontmatter_json = util::dump(fields);

  const FileFacts facts = file_facts(full_path);
  n.mtime = facts.mtime;
  n.size = facts.size;
  const std::string* stamp = find(h, "ingested");
  if (!stamp) stamp = find(h, "created");
  n.created_at = stamp ? parse_stamp(*stamp).value_or(facts.created) : facts.created;

  const std::string source = value_or_empty(h, "maintainer") == "librarian" ? "librarian" : "human";
  for (auto& target : wikilink_targets(fm.body)) {
    p.links.push_back(Link{std::move(target.name), {}, "links_to", source, std::move(target.key)});
  }
  // Markdown links and images follow the wikilinks, skipping a target
  // already linked by the same name.
  const std::size_t wiki = p.links.size();
  for (auto& target : markdown_link_targets(fm.body)) {
    const bool seen = std::any_of(p.links.begin(), p.links.begin() + static_cast<std::ptrdiff_t>(wiki),
                                  [&](const Link& l) { return l.dst_name == target; });
    if (!seen) p.links.push_back(Link{std::move(target), {}, "links_to", source, {}});
  }
  if (const auto* sup = find(h, "supersedes")) {
    std::string_view rest = *sup;
    for (;;) {
      const std::size_t comma = rest.find(',');
      const std::string_view piece = trim_supersedes_piece(rest.substr(0, comma));
      if (!piece.empty()) p.links.push_back(Link{std::string(piece), {}, "supersedes", source, {}});
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  p.body = std::move(fm.body);
  return p;
}

}  // namespace notefile
