#include "vault/import.h"

#include <dirent.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "disk/files.h"
#include "util/fs.h"
#include "util/hex.h"
#include "util/sha256.h"
#include "util/unicode.h"
#include "vault/date.h"
#include "vault/import_dates.h"
#include "vault/import_text.h"
#include "vault/index.h"
#include "vault/links.h"
#include "vault/location.h"
#include "vault/note_format.h"
#include "vault/notes_parse.h"
#include "vault/redact.h"
#include "vault/slug.h"
#include "vault/writer.h"

namespace vault {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameBytes = 255;
// Room for "-N" and ".md" after a stem.
constexpr std::size_t kMaxStemBytes = 200;

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

bool occupied(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

std::string lower_ascii(std::string_view s) { return util::ascii_lower(s); }

bool is_note_name(std::string_view name) {
  const std::string l = lower_ascii(name);
  return (l.size() > 3 && l.ends_with(".md")) || (l.size() > 9 && l.ends_with(".markdown"));
}

std::string_view note_stem(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string_view dir_of(std::string_view rel) {
  const auto slash = rel.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
}

std::string_view name_of(std::string_view rel) {
  const auto slash = rel.rfind('/');
  return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

// The first eight bytes of the digest as hex.
std::string digest_hex(const util::Sha256Digest& md) { return util::hex(std::span(md).first(8)); }

// Why a file or directory name cannot be used in the vault as it is, or
// empty when it can: it must be UTF-8, hold no control character and no
// colon (not allowed by macOS's Finder and older file systems), and fit.
std::string name_problem(std::string_view name, std::size_t max_bytes) {
  if (!util::valid_utf8(name)) return "its name is not UTF-8";
  if (name.size() > max_bytes) return "its name is too long";
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return "its name holds a control character";
    if (c == ':') return "its name holds a colon";
  }
  if (name.ends_with(' ') || name.ends_with('.')) return "its name ends in a space or full stop";
  return {};
}

struct Walked {
  std::vector<std::string> notes;  // source-relative, byte order
  std::vector<std::string> files;  // every other regular file, byte order
  std::vector<ImportReport::Item> skipped;
};

// Lists the tree without following links; hidden entries and the vault's
// own directory (when the vault lies inside the tree) are left out.
Walked walk_source(const fs::path& tree, const std::optional<fs::path>& vault_inside) {
  Walked w;
  std::vector<std::pair<fs::path, std::string>> pending{{tree, ""}};
  while (!pending.empty()) {
    auto [dir, rel] = std::move(pending.back());
    pending.pop_back();
    std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
    if (!d) {
      if (!rel.empty()) w.skipped.push_back({rel + "/", "", "directory cannot be read"});
      continue;
    }
    while (const dirent* e = ::readdir(d.get())) {
      const std::string name = e->d_name;
      if (name.empty() || name.front() == '.') continue;
      const fs::path full = dir / name;
      const std::string child = rel.empty() ? name : rel + "/" + name;
      struct stat st {};
      if (::lstat(full.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (vault_inside && full == *vault_inside) continue;
        pending.emplace_back(full, child);
      } else if (S_ISLNK(st.st_mode)) {
        if (is_note_name(name)) w.skipped.push_back({child, "", "symbolic link (not followed)"});
      } else if (S_ISREG(st.st_mode)) {
        (is_note_name(name) ? w.notes : w.files).push_back(child);
      }
    }
  }
  std::sort(w.notes.begin(), w.notes.end());
  std::sort(w.files.begin(), w.files.end());
  return w;
}

struct Planned {
  std::string rel;  // source-relative
  std::string shown;  // rel as shown in reports: UTF-8, redacted
  std::string title;
  std::string redacted_title;
  Fields fields;
  std::string body;
  std::string digest;
  std::string base;  // the vault-relative path the source name maps to
  std::string target;  // the vault-relative path chosen
  std::string rename_reason;
  std::vector<std::string> early_hits;  // rules that redacted the source path
  enum class Action { New, Update, Unchanged, Changed } action = Action::New;
};

// The vault directory of a source directory, each unusable component
// replaced by its slug.
std::string map_dir(std::string_view src_dir, std::string_view folder_dir, bool& renamed) {
  std::string out(folder_dir);
  std::size_t start = 0;
  while (start < src_dir.size()) {
    std::size_t end = src_dir.find('/', start);
    if (end == std::string_view::npos) end = src_dir.size();
    const std::string_view comp = src_dir.substr(start, end - start);
    out += '/';
    if (name_problem(comp, kMaxNameBytes).empty()) {
      out += comp;
    } else {
      out += slug(util::to_valid_utf8(comp));
      renamed = true;
    }
    start = end + 1;
  }
  return out;
}

std::string header_value(const Fields& fields, std::string_view key) {
  for (const auto& [k, v] : fields) {
    if (k == key) return v;
  }
  return {};
}

bool has_key(const Fields& fields, std::string_view key) {
  return std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == key; });
}

// Birth time of a file, else its modification time.
double birth_time(const fs::path& p) {
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx sx {};
  if (::statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
    if (sx.stx_mask & STATX_BTIME) return static_cast<double>(sx.stx_btime.tv_sec);
    return static_cast<double>(sx.stx_mtime.tv_sec);
  }
#endif
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
#if defined(__APPLE__)
  return static_cast<double>(st.st_birthtimespec.tv_sec);
#else
  return static_cast<double>(st.st_mtim.tv_sec);
#endif
}

std::string join_tags(const std::string& header_tags, const std::vector<std::string>& inline_found) {
  std::vector<std::string> all;
  std::set<std::string> seen;
  auto add = [&](std::string_view t) {
    t = util::trim(t);
    while (t.starts_with('#')) t.remove_prefix(1);
    if (!t.empty() && seen.insert(util::to_lower(t)).second) all.emplace_back(t);
  };
  std::size_t start = 0;
  while (start <= header_tags.size()) {
    std::size_t end = header_tags.find(',', start);
    if (end == std::string::npos) end = header_tags.size();
    add(std::string_view(header_tags).substr(start, end - start));
    start = end + 1;
  }
  for (const auto& t : inline_found) add(t);
  std::string out;
  for (const auto& t : all) out += (out.empty() ? "" : ", ") + t;
  return out;
}

// Keys this import writes itself; a source field of the same name is
// replaced (`type` is kept as `source-type`).
const std::set<std::string, std::less<>> kOwnKeys = {
    "title", "tags", "created", "source-url", "source_url", "imported", "imported-from", "import-digest"};

// Reads one source note into a plan, or the reason it cannot be imported.
std::expected<Planned, std::string> read_source_note(const fs::path& tree, const std::string& rel,
                                                     const std::string& origin_prefix,
                                                     const ImportOptions& options, util::Sha256& sha) {
  const fs::path full = tree / rel;
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0) return std::unexpected("cannot be read");
  if (static_cast<std::uint64_t>(st.st_size) > options.max_note_bytes) {
    return std::unexpected("larger than the " + std::to_string(options.max_note_bytes >> 20) +
                           " MiB note limit");
  }
  auto bytes = util::read_file_bytes(full);
  if (!bytes) return std::unexpected("cannot be read: " + bytes.error());
  auto decoded = decode_note_bytes(*bytes);
  if (!decoded) return std::unexpected(decoded.error());
  ForeignHeader header = read_foreign_header(decoded->text);

  Planned p;
  p.rel = rel;
  const auto digest = sha.digest(*bytes);
  if (!digest) return std::unexpected("cannot be digested: " + digest.error());
  p.digest = digest_hex(*digest);
  const std::string stem = util::to_valid_utf8(note_stem(name_of(rel)));
  if (has_key(header.fields, "title")) {
    p.title = std::string(util::trim(header_value(header.fields, "title")));
  } else {
    std::string_view body = header.body;
    std::size_t start = 0;
    while (start <= body.size() && p.title.empty()) {
      std::size_t end = body.find('\n', start);
      if (end == std::string_view::npos) end = body.size();
      const std::string_view line = body.substr(start, end - start);
      if (line.starts_with("# ")) p.title = std::string(util::trim(line.substr(2)));
      start = end + 1;
    }
  }
  if (p.title.empty()) p.title = std::string(util::trim(stem));

  std::optional<double> created;
  for (const char* key : {"created", "date", "created_at", "creation-date"}) {
    if (created) break;
    const std::string v = header_value(header.fields, key);
    if (!v.empty()) created = parse_created_stamp(v);
  }
  if (!created) created = birth_time(full);

  std::string url;
  std::string url_key;
  for (const char* key : {"source-url", "source_url", "url", "source"}) {
    url = header_value(header.fields, key);
    url_key = key;
    if (!url.empty()) break;
  }

  p.fields.emplace_back("source-url", url);
  p.fields.emplace_back("tags", join_tags(header_value(header.fields, "tags"), inline_tags(header.body)));
  p.fields.emplace_back("created", iso_utc(*created));
  p.fields.emplace_back("imported", today());
  p.fields.emplace_back("imported-from", origin_prefix + util::to_valid_utf8(rel));
  p.fields.emplace_back("import-digest", p.digest);
  if (decoded->encoding != "utf-8") p.fields.emplace_back("source-encoding", decoded->encoding);
  for (const auto& [key, value] : header.fields) {
    if (kOwnKeys.contains(key)) continue;
    if (key == "type") {
      p.fields.emplace_back("source-type", value);
    } else if (key == url_key) {
      continue;
    } else {
      p.fields.emplace_back(key, value);
    }
  }
  // Without an `ingested` date of its own the note's creation stamp is the
  // one the index dates it by, not the day of the import.
  if (!has_key(header.fields, "ingested")) p.fields.emplace_back("ingested", "");
  p.body = std::move(header.body);
  return p;
}

// The import that wrote a vault file: its `imported-from` and
// `import-digest` values; empty when the file is not such an import.
std::pair<std::string, std::string> previous_import(const fs::path& file) {
  auto text = util::read_regular_file_text(file);
  if (!text) return {};
  const Frontmatter fm = split_frontmatter(*text);
  auto get = [&](const char* k) {
    auto it = fm.header.find(k);
    return it == fm.header.end() ? std::string() : it->second;
  };
  return {get("imported-from"), get("import-digest")};
}

// Case-folded form of a claimed path, so that names differing only in case
// (one file on macOS) are never given to two notes.
std::string claim_key(std::string_view path) { return util::to_lower(path); }

std::string relative_from(std::string_view from_dir, std::string_view to) {
  return fs::path(std::string(to)).lexically_relative(fs::path(std::string(from_dir))).generic_string();
}

std::string percent_encode_spaces(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  return out;
}

// Writes the contents to a new file (whatever stood at the name removed
// first, links not followed) without flushing it; the error text or empty.
std::string write_unflushed(disk::Disk& d, const fs::path& path, std::string_view contents) {
  const int err = disk::write_file(d, AT_FDCWD, path, contents, disk::Flush::no);
  return err == 0 ? std::string() : util::system_error_text(err);
}

// Puts a written temporary file in place: a fresh name is claimed without
// replacing anything, so that a file that appeared there meanwhile is never
// replaced; otherwise a rename over the old version.
std::string commit(disk::Disk& d, disk::NameClaim& claim, const fs::path& temp, const fs::path& target,
                   bool fresh) {
  const int err =
      fresh ? claim.move(AT_FDCWD, temp, AT_FDCWD, target) : d.rename(AT_FDCWD, temp, AT_FDCWD, target);
  if (err == 0) return {};
  (void)d.remove(AT_FDCWD, temp);
  if (fresh && err == EEXIST) return "a file appeared at that name during the import — run it again";
  return util::system_error_text(err);
}

// Flushes the file system holding the vault to its storage.
void flush_file_system(disk::Disk& d, const fs::path& root) {
  const disk::Fd dir = disk::open_directory(root);
  if (!dir || d.flush_file_system(dir.get()) == ENOSYS) d.flush_everything();
}

}  // namespace

Result<ImportReport> import_tree(const fs::path& root, Index* index, const ImportOptions& options,
                                 disk::Disk& disk) {
  std::error_code ec;
  const fs::path tree = fs::canonical(options.source, ec);
  if (ec || !fs::is_directory(tree, ec)) {
    return std::unexpected(VaultError::io("import source " + util::display_path(options.source),
                                          ec ? util::error_text(ec) : "not a directory"));
  }
  std::optional<fs::path> vault_inside;
  if (const fs::path croot = fs::weakly_canonical(root, ec); !ec) {
    if (lies_within(tree, croot)) {
      return std::unexpected(
          VaultError::io("import source " + util::display_path(options.source), kSourceInsideVault));
    }
    if (lies_within(croot, tree)) vault_inside = croot;
  }

  ImportReport report;
  const SecretRedactor redactor;
  auto shown = [&](std::string_view rel) { return redactor.redact(util::to_valid_utf8(rel)).text; };
  LinkDialect dialect = LinkDialect::Obsidian;
  if (options.dialect) {
    dialect = *options.dialect;
    report.dialect_from = "--links";
  } else {
    auto [found, from] = detect_link_dialect(tree);
    dialect = found;
    report.dialect_from = from;
  }
  report.dialect = std::string(dialect_name(dialect));

  Walked walked = walk_source(tree, vault_inside);
  for (auto& s : walked.skipped) {
    s.source = shown(s.source);
    report.skipped.push_back(std::move(s));
  }
  const std::string folder_dir_text(folder_dir(options.folder));
  const std::string origin_prefix = util::to_valid_utf8(tree.string()) + "/";

  // Read every note and choose its vault path.
  std::vector<Planned> notes;
  std::unordered_set<std::string> claimed;
  auto tell = [&](std::string_view phase, std::size_t done, std::size_t total) {
    if (options.progress) options.progress(phase, done, total);
  };
  auto sha = util::Sha256::open();
  if (!sha) return std::unexpected(VaultError::io("SHA-256", sha.error()));
  std::size_t read = 0;
  for (const auto& rel : walked.notes) {
    tell("reading", read++, walked.notes.size());
    auto planned = read_source_note(tree, rel, origin_prefix, options, *sha);
    if (!planned) {
      report.skipped.push_back({shown(rel), "", planned.error()});
      continue;
    }
    Planned p = std::move(*planned);
    p.shown = shown(rel);
    p.redacted_title = redactor.redact(p.title).text;
    // The imported-from value as the writer will store it (redacted).
    for (auto& [k, v] : p.fields) {
      if (k != "imported-from") continue;
      auto redacted = redactor.redact(v);
      v = std::move(redacted.text);
      for (auto& h : redacted.hits) p.early_hits.push_back(std::move(h.name));
    }
    bool dir_renamed = false;
    const std::string dir = map_dir(dir_of(rel), folder_dir_text, dir_renamed);
    const std::string_view src_stem = note_stem(name_of(rel));
    std::string stem(src_stem);
    std::string reason = name_problem(src_stem, kMaxStemBytes);
    if (reason.empty() && !redactor.redact(src_stem).hits.empty()) reason = "its name holds a secret";
    if (!reason.empty()) {
      stem = slug(p.redacted_title);
      if (stem == "untitled") stem = slug(redactor.redact(util::to_valid_utf8(src_stem)).text);
    }
    if (dir_renamed && reason.empty()) reason = "a directory name could not be used as it is";
    p.base = dir + "/" + stem + ".md";
    const std::string origin = header_value(p.fields, "imported-from");
    for (unsigned long long n = 1;; ++n) {
      const std::string candidate = n == 1 ? p.base : dir + "/" + stem + "-" + std::to_string(n) + ".md";
      if (claimed.contains(claim_key(candidate))) continue;
      const fs::path at = root / candidate;
      if (occupied(at)) {
        const auto [from, digest] = previous_import(at);
        if (from != origin) continue;
        p.target = candidate;
        p.action = digest == p.digest ? Planned::Action::Unchanged
                   : options.update   ? Planned::Action::Update
                                      : Planned::Action::Changed;
        break;
      }
      p.target = candidate;
      p.action = Planned::Action::New;
      if (n > 1) reason = "the name " + p.base + " is taken";
      break;
    }
    claimed.insert(claim_key(p.target));
    p.rename_reason = std::move(reason);
    notes.push_back(std::move(p));
  }

  // How the source tool finds notes: by file stem (case-insensitive) and,
  // for path-style links, by the path without its extension.
  std::unordered_map<std::string, std::size_t> by_stem;
  std::unordered_map<std::string, std::size_t> by_path;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const std::string_view rel = notes[i].rel;
    const std::string lpath =
        util::to_lower(std::string(dir_of(rel)).empty()
                           ? std::string(note_stem(rel))
                           : std::string(dir_of(rel)) + "/" + std::string(note_stem(name_of(rel))));
    by_path.emplace(lpath, i);
    auto [it, fresh] = by_stem.emplace(util::to_lower(note_stem(name_of(rel))), i);
    // Obsidian takes the note nearest the top when two share a name.
    if (!fresh && std::count(rel.begin(), rel.end(), '/') <
                      std::count(notes[it->second].rel.begin(), notes[it->second].rel.end(), '/')) {
      it->second = i;
    }
  }
  std::unordered_map<std::string, std::size_t> file_index;  // source rel -> walked.files
  std::unordered_map<std::string, std::string> file_by_name;  // lower-cased name -> first rel
  for (const auto& f : walked.files) {
    file_index.emplace(f, 0);
    file_by_name.emplace(util::to_lower(name_of(f)), f);
  }
  auto find_note = [&](std::string target) -> std::optional<std::size_t> {
    if (lower_ascii(target).ends_with(".md")) target.resize(target.size() - 3);
    const std::string key = util::to_lower(target);
    if (dialect != LinkDialect::Dendron || key.find('/') != std::string::npos) {
      if (auto it = by_path.find(key); it != by_path.end()) return it->second;
    }
    if (auto it = by_stem.find(key); it != by_stem.end()) return it->second;
    if (const auto slash = key.rfind('/'); slash != std::string::npos && dialect != LinkDialect::Dendron) {
      if (auto it = by_stem.find(key.substr(slash + 1)); it != by_stem.end()) {
        const std::string& rel = notes[it->second].rel;
        if (util::to_lower(rel).find(key) != std::string::npos) return it->second;
      }
    }
    return std::nullopt;
  };

  // The vault as it will stand: the notes the index knows and the planned ones.
  // Notes on disk that the index does not know yet answer by their stem.
  std::map<std::string, std::string> titles;
  for (auto& path : note_paths(root)) {
    std::string stem = path_stem(path).value_or("");
    titles.emplace(std::move(path), std::move(stem));
  }
  if (index) {
    (void)index->for_each_path_title([&](std::string_view path, std::string_view title) {
      if (auto it = titles.find(std::string(path)); it != titles.end()) it->second = title;
    });
  }
  for (const auto& p : notes) titles[p.target] = p.redacted_title;
  Resolver resolver;
  for (const auto& [path, title] : titles) resolver.add(path, title);

  // Where each attachment goes in the vault.
  std::map<std::string, std::string> attachment_target;  // source rel -> vault rel ("" = not copied)
  auto plan_attachment = [&](const std::string& src) -> std::string {
    if (auto it = attachment_target.find(src); it != attachment_target.end()) return it->second;
    std::string dest;
    const fs::path full = tree / src;
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      report.attachments_skipped.push_back({shown(src), "", "not a regular file"});
    } else if (static_cast<std::uint64_t>(st.st_size) > options.max_attachment_bytes) {
      report.attachments_skipped.push_back({shown(src), "",
                                            "larger than the " +
                                                std::to_string(options.max_attachment_bytes >> 20) +
                                                " MiB attachment limit"});
    } else if (const std::string problem = name_problem(name_of(src), kMaxNameBytes); !problem.empty()) {
      report.attachments_skipped.push_back({shown(src), "", problem});
    } else {
      bool renamed = false;
      dest = map_dir(dir_of(src), folder_dir_text, renamed) + "/" + std::string(name_of(src));
    }
    attachment_target.emplace(src, dest);
    return dest;
  };

  // Rewrite links and compose every note to be written.
  struct Ready {
    std::size_t note;
    std::string text;
    std::vector<std::string> attachments;  // source rels to copy first
  };
  std::vector<Ready> ready;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    tell("composing", i, notes.size());
    Planned& p = notes[i];
    if (p.action == Planned::Action::Unchanged) {
      report.unchanged.push_back({p.shown, p.target, "imported before, source unchanged"});
      continue;
    }
    if (p.action == Planned::Action::Changed) {
      report.changed.push_back(
          {p.shown, p.target, "source changed since it was imported — run with --update to overwrite"});
      continue;
    }
    const std::string src_dir(dir_of(p.rel));
    const std::string note_dir(dir_of(p.target));
    std::vector<std::string> attachments;
    std::uint64_t rewritten = 0;
    auto edit = [&](const LinkRef& ref) -> std::optional<std::string> {
      if (ref.kind == LinkRef::Kind::Wiki) {
        const std::string lower = lower_ascii(ref.target);
        const auto dot = lower.rfind('.');
        const bool file_like = dot != std::string::npos && lower.find('/', dot) == std::string::npos &&
                               !lower.ends_with(".md") && dialect != LinkDialect::Dendron;
        if (file_like) {
          // A file such as an image, found by path or, as Obsidian does, by
          // name anywhere in the tree; a note whose name has a dot goes on.
          std::string src;
          if (file_index.contains(ref.target)) {
            src = ref.target;
          } else if (auto it = file_by_name.find(util::to_lower(name_of(ref.target)));
                     it != file_by_name.end()) {
            src = it->second;
          }
          if (!src.empty()) {
            if (!plan_attachment(src).empty()) attachments.push_back(src);
            return std::nullopt;
          }
          if (!find_note(ref.target)) {
            report.attachments_skipped.push_back(
                {p.shown, "", "links to " + ref.written + ", not in the source tree"});
            return std::nullopt;
          }
        }
        // How this vault reads the link as written.
        const std::string inner = ref.written.substr(ref.written.find("[[") + 2);
        std::string_view as_read = inner;
        as_read = as_read.substr(0, as_read.find_first_of("|#]"));
        const auto hit = find_note(ref.target);
        if (!hit) {
          report.dangling.push_back({p.shown, ref.written, "no note in the source tree answers to it"});
          if (dialect == LinkDialect::Dendron && !ref.alias.empty()) {
            ++rewritten;
            return vault_wikilink(ref, ref.target);
          }
          return std::nullopt;
        }
        const std::string& intended = notes[*hit].target;
        // Dendron's label and target change places even when the label
        // happens to resolve too: the label is shown, the target followed.
        const bool swap = dialect == LinkDialect::Dendron && !ref.alias.empty();
        if (!swap && resolver.resolve(util::trim(as_read)) == intended) return std::nullopt;
        for (const std::string& name :
             {ref.target, path_stem(intended).value_or(""), notes[*hit].redacted_title}) {
          if (name.empty() || name.find_first_of("[]|#") != std::string::npos) continue;
          if (resolver.resolve(name) == intended) {
            ++rewritten;
            return vault_wikilink(ref, name);
          }
        }
        report.dangling.push_back({p.shown, ref.written, "another note in the vault answers to its name"});
        return std::nullopt;
      }
      // A relative Markdown link: to a note or to an attachment.
      const fs::path joined = (fs::path(src_dir) / ref.target).lexically_normal();
      const std::string src = joined.generic_string();
      if (joined.empty() || src.starts_with("..") || joined.is_absolute()) {
        report.dangling.push_back({p.shown, ref.written, "leads outside the source tree"});
        return std::nullopt;
      }
      std::string to;
      if (is_note_name(name_of(src))) {
        const auto hit = find_note(src_dir.empty() ? ref.target : src);
        if (!hit || notes[*hit].rel != src) {
          report.dangling.push_back({p.shown, ref.written, "no note in the source tree at that path"});
          return std::nullopt;
        }
        to = notes[*hit].target;
      } else if (file_index.contains(src)) {
        to = plan_attachment(src);
        if (to.empty()) return std::nullopt;
        attachments.push_back(src);
      } else {
        report.attachments_skipped.push_back(
            {p.shown, "", "links to " + ref.written + ", not in the source tree"});
        return std::nullopt;
      }
      const std::string rel_dest = relative_from(note_dir, to);
      if (rel_dest == fs::path(ref.target).lexically_normal().generic_string()) return std::nullopt;
      ++rewritten;
      std::string out = ref.embed ? "![" : "[";
      out += ref.alias + "](" + percent_encode_spaces(rel_dest);
      if (!ref.heading.empty()) out += "#" + ref.heading;
      return out + ")";
    };
    const std::string body = rewrite_links(p.body, dialect, edit);
    report.links_rewritten += rewritten;
    ComposedNote composed = compose_for_write(options.folder, p.title, p.fields, body);
    for (const auto& h : composed.hits) ++report.secrets[h.name];
    for (const auto& name : p.early_hits) ++report.secrets[name];
    ready.push_back({i, std::move(composed.text), std::move(attachments)});
  }

  // Write in three steps: every file's text to a temporary file beside
  // its target, one flush of the file system, then the renames (a note's
  // attachments before the note) and a last flush. A note thus appears
  // whole, with what it references, or not at all, without a flush per file.
  struct Pending {
    fs::path temp;
    fs::path target;
    bool fresh;  // a new name: claimed without replacing anything
  };
  struct NoteWrite {
    std::size_t ready;
    std::vector<Pending> files;  // attachments first, the note last
    std::vector<std::string> attachment_dests;
    std::string failure;
  };
  std::vector<NoteWrite> writes;
  std::set<std::string> copied;
  auto stage = [&](NoteWrite& w, const fs::path& target, std::string_view contents, bool fresh) {
    std::error_code dir_ec;
    fs::create_directories(target.parent_path(), dir_ec);
    if (dir_ec) {
      w.failure = "create " + util::display_path(target.parent_path()) + ": " + util::error_text(dir_ec);
      return false;
    }
    const fs::path temp = disk::temp_beside(target);
    if (auto err = write_unflushed(disk, temp, contents); !err.empty()) {
      w.failure = "write " + util::display_path(temp) + ": " + err;
      return false;
    }
    w.files.push_back({temp, target, fresh});
    return true;
  };
  for (std::size_t k = 0; k < ready.size() && !options.dry_run; ++k) {
    tell("writing", k, ready.size());
    const Ready& r = ready[k];
    Planned& p = notes[r.note];
    NoteWrite w{k, {}, {}, {}};
    for (const auto& src : r.attachments) {
      const std::string& dest = attachment_target[src];
      if (dest.empty() || copied.contains(dest)) continue;
      auto bytes = util::read_file_bytes(tree / src);
      if (!bytes) {
        w.failure = "attachment " + shown(src) + " cannot be read: " + bytes.error();
        break;
      }
      const fs::path at = root / dest;
      if (occupied(at)) {
        auto existing = util::read_file_bytes(at);
        if ((existing && *existing == *bytes) || !options.update) {
          if (!existing || *existing != *bytes) {
            report.attachments_skipped.push_back({shown(src), dest, "a different file already stands there"});
          }
          copied.insert(dest);
          continue;
        }
      }
      if (!stage(w, at, *bytes, false)) break;
      copied.insert(dest);
      w.attachment_dests.push_back(dest);
    }
    if (w.failure.empty()) stage(w, root / p.target, r.text, p.action == Planned::Action::New);
    if (!w.failure.empty()) {
      for (const auto& f : w.files) (void)disk.remove(AT_FDCWD, f.temp);
      w.files.clear();
    }
    writes.push_back(std::move(w));
  }
  if (!writes.empty()) flush_file_system(disk, root);
  disk::NameClaim claim(disk);
  bool wrote = false;
  for (auto& w : writes) {
    for (std::size_t f = 0; f < w.files.size() && w.failure.empty(); ++f) {
      if (auto err = commit(disk, claim, w.files[f].temp, w.files[f].target, w.files[f].fresh);
          !err.empty()) {
        w.failure = "commit " + util::display_path(w.files[f].target) + ": " + err;
        for (std::size_t g = f + 1; g < w.files.size(); ++g) (void)disk.remove(AT_FDCWD, w.files[g].temp);
      }
    }
    if (w.failure.empty()) {
      report.attachments_copied += w.attachment_dests.size();
      wrote = true;
    }
  }
  if (wrote) flush_file_system(disk, root);

  std::vector<std::string> failures(ready.size());
  for (auto& w : writes) failures[w.ready] = std::move(w.failure);
  for (std::size_t k = 0; k < ready.size(); ++k) {
    Planned& p = notes[ready[k].note];
    ImportReport::Item item{p.shown, p.target, ""};
    if (!failures[k].empty()) {
      item.reason = std::move(failures[k]);
      report.failed.push_back(std::move(item));
      continue;
    }
    if (!p.rename_reason.empty()) report.renamed.push_back({p.shown, p.target, p.rename_reason});
    (p.action == Planned::Action::Update ? report.updated : report.imported).push_back(std::move(item));
  }

  if (wrote && index) {
    auto reindexed = reindex(root, *index, true, ReindexLimits{.progress = options.progress});
    if (!reindexed) return std::unexpected(reindexed.error());
    report.reindexed = *reindexed;
  }
  return report;
}

}  // namespace vault
