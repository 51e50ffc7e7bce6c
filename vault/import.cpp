#include "vault/import.h"

#include <dirent.h>
#include <unistd.h>

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <cerrno>

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "disk/files.h"
#include "notefile/date.h"
#include "notefile/links.h"
#include "notefile/location.h"
#include "notefile/note_format.h"
#include "notefile/notes_parse.h"
#include "notefile/slug.h"
#include "secrets/names.h"
#include "secrets/redact.h"
#include "store/index.h"
#include "util/fs.h"
#include "util/hex.h"
#include "util/sha256.h"
#include "util/unicode.h"
#include "vault/import_dangling.h"
#include "vault/import_dates.h"
#include "vault/import_header.h"
#include "vault/import_text.h"
#include "vault/text_files.h"
#include "vault/writer.h"

namespace vault {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr const char* kNoNoteAnswers = "no note in the vault answers to it";
// Room for "-N" and ".md" after a stem.
constexpr std::size_t kMaxStemBytes = 200;

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

bool occupied(const fs::path& p) {
  struct stat st{};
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
      struct stat st{};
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
  std::string origin;  // the imported-from value, redacted once planned
  std::string digest;
  std::string base;  // the vault-relative path the source name maps to
  std::string target;  // the vault-relative path chosen
  std::string rename_reason;
  std::vector<std::string> early_hits;  // rules that redacted the source path
  // Conflict: changed both at the source and in the vault since the
  // import; the source's version goes beside the vault copy (`target`
  // names it, `kept` the vault copy).
  enum class Action { New, Update, Unchanged, Changed, Conflict } action = Action::New;
  std::string kept;
  // Whether the vault copy changed since the import; nothing when it holds
  // no record of what was written (imported before the record existed),
  // which counts as changed.
  std::optional<bool> edited = false;
  bool fresh = true;  // the target is a new name, claimed without replacing anything
};

// A source note as read: its plan, and its header and body, which are held
// only while the note is planned or composed, one note at a time.
struct SourceNote {
  Planned plan;
  std::vector<HeaderPart> header;
  std::string body;
};

// The vault directory of a source directory, each unusable component
// replaced by its slug, and a key in a component by a neutral word.
std::string map_dir(std::string_view src_dir, std::string_view folder_dir, bool& renamed) {
  std::string out(folder_dir);
  std::size_t start = 0;
  while (start < src_dir.size()) {
    std::size_t end = src_dir.find('/', start);
    if (end == std::string_view::npos) end = src_dir.size();
    const std::string_view comp = src_dir.substr(start, end - start);
    out += '/';
    if (name_problem(comp, kMaxNameBytes).empty() && !secrets::holds_key(comp)) {
      out += comp;
    } else {
      out += secrets::neutral_name(notefile::slug(secrets::neutral_name(util::to_valid_utf8(comp))));
      renamed = true;
    }
    start = end + 1;
  }
  return out;
}

std::string header_value(const notefile::Fields& fields, std::string_view key) {
  for (const auto& [k, v] : fields) {
    if (k == key) return v;
  }
  return {};
}

// Birth time of a file, else its modification time.
double birth_time(const fs::path& p) {
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx sx{};
  if (::statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
    if (sx.stx_mask & STATX_BTIME) return static_cast<double>(sx.stx_btime.tv_sec);
    return static_cast<double>(sx.stx_mtime.tv_sec);
  }
#endif
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) return 0;
#if defined(__APPLE__)
  return static_cast<double>(st.st_birthtimespec.tv_sec);
#else
  return static_cast<double>(st.st_mtim.tv_sec);
#endif
}

// Reads one source note into a plan, or the reason it cannot be imported.
std::expected<SourceNote, std::string> read_source_note(const fs::path& tree, const std::string& rel,
                                                        const std::string& origin_prefix,
                                                        const ImportOptions& options, util::Sha256& sha) {
  const fs::path full = tree / rel;
  struct stat st{};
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

  SourceNote read;
  Planned& p = read.plan;
  p.rel = rel;
  const auto digest = sha.digest(*bytes);
  if (!digest) return std::unexpected("cannot be digested: " + digest.error());
  p.digest = digest_hex(*digest);
  const std::string stem = util::to_valid_utf8(note_stem(name_of(rel)));
  if (std::any_of(header.fields.begin(), header.fields.end(),
                  [](const auto& f) { return f.first == "title"; })) {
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

  p.origin = origin_prefix + util::to_valid_utf8(rel);
  read.header = import_header_parts(header, {.title = p.title,
                                             .inline_tags = inline_tags(header.body),
                                             .created = *created,
                                             .origin = p.origin,
                                             .digest = p.digest,
                                             .encoding = decoded->encoding,
                                             .today = notefile::today()});
  read.body = std::move(header.body);
  return read;
}

// The import that wrote a vault file: its `imported-from` and
// `import-digest` values, empty when the file is not such an import, and
// whether the file changed since (true when it holds no record of what
// was written).
struct PreviousImport {
  std::string from;
  std::string digest;
  std::optional<bool> edited;
};
PreviousImport previous_import(const fs::path& file, util::Sha256& sha) {
  auto text = util::read_regular_file_text(file);
  if (!text) return {};
  const notefile::Frontmatter fm = notefile::split_frontmatter(*text);
  auto get = [&](const char* k) {
    auto it = fm.header.find(k);
    return it == fm.header.end() ? std::string() : it->second;
  };
  return {get("imported-from"), get("import-digest"), edited_since_import(*text, sha)};
}

// The name beside a vault copy for the source's version of it.
std::string incoming_name(std::string_view path, unsigned long long n) {
  const std::string stem(note_stem(path));
  return stem + (n == 1 ? " (incoming)" : " (incoming " + std::to_string(n) + ")") + ".md";
}

bool is_incoming_name(std::string_view path) {
  const std::string_view stem = note_stem(name_of(path));
  return stem.ends_with(")") && stem.find(" (incoming") != std::string_view::npos;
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

// The source tree, canonical, and the vault's own directory when it lies
// inside the tree.
struct Source {
  fs::path tree;
  std::optional<fs::path> vault_inside;
};

// Checks the source: a directory that is neither the vault nor inside it.
notefile::Result<Source> open_source(const fs::path& root, const fs::path& source) {
  std::error_code ec;
  Source s;
  s.tree = fs::canonical(source, ec);
  if (ec || !fs::is_directory(s.tree, ec)) {
    return std::unexpected(notefile::VaultError::io("import source " + util::display_path(source),
                                                    ec ? util::error_text(ec) : "not a directory"));
  }
  if (const fs::path croot = fs::weakly_canonical(root, ec); !ec) {
    if (notefile::lies_within(s.tree, croot)) {
      return std::unexpected(
          notefile::VaultError::io("import source " + util::display_path(source), kSourceInsideVault));
    }
    if (notefile::lies_within(croot, s.tree)) s.vault_inside = croot;
  }
  return s;
}

// A file written under a temporary name beside its target. Held for every
// note until the renames: plain texts, which cost a path's components less.
struct Pending {
  std::string temp;
  std::string target;
  bool fresh;  // a new name: claimed without replacing anything
};

// What was staged for one composed note, or why it could not be.
struct NoteWrite {
  std::size_t note;
  std::vector<Pending> files;  // attachments first, the note last
  std::vector<std::string> attachment_dests;
  std::string failure;
  bool written_by_another = false;  // the same import of the note appeared at its name meanwhile
};

// The note whose links are being rewritten, and what the rewriting found.
struct LinkEdit {
  const Planned& note;
  std::size_t index;  // the note's place in the plan
  std::string src_dir;
  std::string note_dir;
  std::vector<std::string> attachments;  // source rels it references
  std::uint64_t rewritten = 0;
  std::unordered_set<std::string>
      dangling;  // the link keys reported dangling, each once as the index holds them
};

// One run of an import: phases that each build on what the earlier ones
// found, in the order import_tree calls them.
class TreeImport {
 public:
  TreeImport(const fs::path& root, store::Index* index, const ImportOptions& options, disk::Disk& disk,
             Source source)
      : root_(root),
        index_(index),
        options_(options),
        disk_(disk),
        tree_(std::move(source.tree)),
        vault_inside_(std::move(source.vault_inside)),
        folder_dir_text_(notefile::folder_dir(options.folder)),
        origin_prefix_(util::to_valid_utf8(tree_.string()) + "/") {}

  // Takes the link dialect from --links, else from the tree's configuration.
  void choose_dialect() {
    if (options_.dialect) {
      dialect_ = *options_.dialect;
      report_.dialect_from = "--links";
    } else {
      auto [found, from] = detect_link_dialect(tree_);
      dialect_ = found;
      report_.dialect_from = from;
    }
    report_.dialect = std::string(dialect_name(dialect_));
  }

  // Lists the source tree; what cannot be listed is reported skipped.
  void walk() {
    walked_ = walk_source(tree_, vault_inside_);
    for (auto& s : walked_.skipped) {
      s.source = shown(s.source);
      report_.skipped.push_back(std::move(s));
    }
  }

  // Reads every note, redacts what is shown of it and chooses its vault path.
  notefile::Result<void> plan_notes() {
    auto sha = util::Sha256::open();
    if (!sha) return std::unexpected(notefile::VaultError::io("SHA-256", sha.error()));
    sha_.emplace(std::move(*sha));
    find_imported();
    std::size_t read = 0;
    notes_.reserve(walked_.notes.size());
    for (const auto& rel : walked_.notes) {
      tell("reading", read++, walked_.notes.size());
      auto read = read_source_note(tree_, rel, origin_prefix_, options_, *sha_);
      if (!read) {
        report_.skipped.push_back({shown(rel), "", read.error()});
        continue;
      }
      Planned& p = read->plan;
      p.shown = shown(rel);
      p.redacted_title = redactor_.redact(p.title).text;
      redact_origin(p);
      choose_target(p);
      // Held for every note until the end: only what later phases need.
      std::string().swap(p.title);
      std::string().swap(p.base);
      notes_.push_back(std::move(p));
    }
    return {};
  }

  // Indexes the source notes and files the way the source tool finds them.
  void index_source_names() {
    // By file stem (case-insensitive) and, for path-style links, by the
    // path without its extension.
    for (std::size_t i = 0; i < notes_.size(); ++i) {
      const std::string_view rel = notes_[i].rel;
      const std::string lpath =
          util::to_lower(std::string(dir_of(rel)).empty()
                             ? std::string(note_stem(rel))
                             : std::string(dir_of(rel)) + "/" + std::string(note_stem(name_of(rel))));
      by_path_.emplace(lpath, i);
      auto [it, fresh] = by_stem_.emplace(util::to_lower(note_stem(name_of(rel))), i);
      // Obsidian takes the note nearest the top when two share a name.
      if (!fresh && std::count(rel.begin(), rel.end(), '/') <
                        std::count(notes_[it->second].rel.begin(), notes_[it->second].rel.end(), '/')) {
        it->second = i;
      }
    }
    for (const auto& f : walked_.files) {
      file_index_.emplace(f, 0);
      file_by_name_.emplace(util::to_lower(name_of(f)), f);
    }
  }

  // Loads the vault as it will stand: the notes the index knows and the
  // planned ones. Notes on disk that the index does not know yet answer by
  // their stem.
  void build_resolver() {
    std::map<std::string, std::string> titles;
    for (auto& path : notefile::note_paths(root_)) {
      std::string stem = notefile::path_stem(path).value_or("");
      titles.emplace(std::move(path), std::move(stem));
    }
    if (index_) {
      // An index that cannot be read leaves the stems in place.
      [[maybe_unused]] const auto listed =
          index_->for_each_path_title([&](std::string_view path, std::string_view title) {
            ++indexed_before_;
            if (auto it = titles.find(std::string(path)); it != titles.end()) it->second = title;
          });
    }
    for (const auto& p : notes_) titles[p.target] = p.redacted_title;
    for (const auto& [path, title] : titles) resolver_.add(path, title);
  }

  // Reads each note to write again, rewrites its links, composes its text
  // and stages it (see commit_writes), one note at a time: nothing of a
  // note's text is kept once it is staged. Notes imported before are
  // reported unchanged or changed instead. Writing goes in three steps:
  // every file's text to a temporary file beside its target (this phase),
  // one flush of the file system, then the renames (a note's attachments
  // before the note) and a last flush (commit_writes). A note thus appears
  // whole, with what it references, or not at all, without a flush per
  // file. Nothing is written in a dry run.
  void compose_and_stage() {
    for (std::size_t i = 0; i < notes_.size(); ++i) {
      tell(options_.dry_run ? "composing" : "writing", i, notes_.size());
      const Planned& p = notes_[i];
      if (p.action == Planned::Action::Unchanged) {
        report_.unchanged.push_back({p.shown, p.target, "imported before, source unchanged"});
        continue;
      }
      if (p.action == Planned::Action::Changed) {
        report_.changed.push_back(
            {p.shown, p.target,
             !p.edited
                 ? "source changed since it was imported, and the vault copy holds no record of what was "
                   "written — run with --update to write the source's version beside it"
             : *p.edited
                 ? "source changed since it was imported, and so did the vault copy — run with --update "
                   "to write the source's version beside it"
                 : "source changed since it was imported — run with --update to overwrite"});
        continue;
      }
      writes_.push_back(compose_and_stage_note(i));
    }
  }

  // One note: read again (it must still hold the bytes planned), composed
  // and, unless this is a dry run, staged.
  NoteWrite compose_and_stage_note(std::size_t i) {
    const Planned& p = notes_[i];
    NoteWrite w{i, {}, {}, {}};
    auto read = read_source_note(tree_, p.rel, origin_prefix_, options_, *sha_);
    if (!read || read->plan.digest != p.digest) {
      w.failure = "its source changed or went away during the import — run it again";
      return w;
    }
    for (auto& part : read->header) {
      if (part.key == "imported-from") part.value = p.origin;
    }
    LinkEdit e{p, i, std::string(dir_of(p.rel)), std::string(dir_of(p.target)), {}, 0, {}};
    const std::string body =
        rewrite_links(read->body, dialect_, [&](const LinkRef& ref) { return rewrite_link(e, ref); });
    report_.links_rewritten += e.rewritten;
    ComposedImport composed = compose_import(options_.folder, read->header, body, "import-digest", *sha_);
    for (const auto& h : composed.hits) ++report_.secrets[h.name];
    for (const auto& name : p.early_hits) ++report_.secrets[name];
    if (!options_.dry_run) stage_note(w, composed.text, e.attachments);
    return w;
  }

  // Flushes the staged files, puts them in place and flushes again.
  void commit_writes() {
    if (std::any_of(writes_.begin(), writes_.end(), [](const NoteWrite& w) { return !w.files.empty(); }))
      flush_file_system(disk_, root_);
    disk::NameClaim claim(disk_);
    for (auto& w : writes_) {
      if (w.files.empty()) continue;  // failed, or a dry run
      for (std::size_t f = 0; f < w.files.size() && w.failure.empty(); ++f) {
        if (auto err = commit(disk_, claim, w.files[f].temp, w.files[f].target, w.files[f].fresh);
            !err.empty()) {
          w.failure = "commit " + util::display_path(w.files[f].target) + ": " + err;
          for (std::size_t g = f + 1; g < w.files.size(); ++g) (void)disk_.remove(AT_FDCWD, w.files[g].temp);
          // Another run importing the same tree put the same note there.
          const Planned& p = notes_[w.note];
          if (f + 1 == w.files.size() && w.files[f].fresh) {
            const PreviousImport there = previous_import(w.files[f].target, *sha_);
            if (there.from == p.origin && there.digest == p.digest) {
              w.failure.clear();
              w.written_by_another = true;
            }
          }
        }
      }
      if (w.failure.empty()) {
        report_.attachments_copied += w.attachment_dests.size();
        wrote_ = true;
      }
    }
    if (wrote_) flush_file_system(disk_, root_);
  }

  // Reports each composed note as imported or updated (and renamed), or
  // failed; what was staged for it is let go.
  void report_outcomes() {
    for (NoteWrite& w : writes_) {
      const Planned& p = notes_[w.note];
      ImportReport::Item item{p.shown, p.target, ""};
      if (!w.failure.empty()) {
        item.reason = std::move(w.failure);
        report_.failed.push_back(std::move(item));
        continue;
      }
      if (w.written_by_another) {
        report_.unchanged.push_back({p.shown, p.target, "imported at the same time by another run"});
        continue;
      }
      std::vector<ImportReport::Item>* list = &report_.imported;
      if (p.action == Planned::Action::Conflict) {
        list = &report_.conflicts;
        item.reason = "changed at the source and in the vault since the import — " + p.kept +
                      " is kept as edited, the source's version is written beside it";
      } else {
        if (!p.rename_reason.empty()) report_.renamed.push_back({p.shown, p.target, p.rename_reason});
        if (p.action == Planned::Action::Update) list = &report_.updated;
      }
      list->push_back(std::move(item));
      if (!options_.dry_run) written_.push_back({w.note, list, list->size() - 1});
    }
    std::vector<NoteWrite>().swap(writes_);
  }

  // Lets go of what only planning and composing needed, before the reindex.
  void release_plan() {
    by_stem_ = {};
    by_path_ = {};
    file_index_ = {};
    file_by_name_ = {};
    claimed_ = {};
    imported_at_ = {};
    resolver_ = {};
    walked_ = {};
    notes_ = {};
#if defined(__GLIBC__)
    // What was let go goes back to the system: the reindex that follows
    // needs about as much again, and the two must not add up.
    ::malloc_trim(0);
#endif
  }

  // Reindexes the vault unless this is a dry run or there is no index: also
  // when nothing was written, so that notes an interrupted run (or another
  // run) wrote without indexing them are indexed now.
  notefile::Result<void> reindex_written() {
    if (options_.dry_run || !index_) return {};
    // Into a vault the index knew fewer notes of than were written (a
    // first import, say), a full run costs no more reading and writes the
    // index in one sweep, where an incremental one would also look up the
    // links of every note it wrote one by one.
    const bool incremental = written_.size() < indexed_before_;
    auto reindexed =
        store::reindex(root_, *index_, incremental, store::ReindexLimits{.progress = options_.progress});
    if (!reindexed) return std::unexpected(reindexed.error());
    report_.reindexed = *reindexed;
    return {};
  }

  // The dangling links of the report, in plan order: those found while
  // composing and, after a reindex, each link of a note put in place that
  // the index leaves unresolved.
  notefile::Result<void> report_dangling() {
    std::size_t next = 0;
    const auto found_up_to = [&](std::size_t note) {
      for (; next < found_dangling_.size() && found_dangling_[next].first <= note; ++next)
        report_.dangling.push_back(std::move(found_dangling_[next].second));
    };
    if (report_.reindexed) {
      UnresolvedLinks query(*index_);
      for (const Written& w : written_) {
        found_up_to(w.note);
        const ImportReport::Item& item = (*w.list)[w.at];
        auto listed = query.each(item.path, [&](std::string_view target) {
          report_.dangling.push_back({item.source, std::string(target), kNoNoteAnswers});
        });
        if (!listed) return std::unexpected(listed.error());
      }
    }
    found_up_to(SIZE_MAX);
    return {};
  }

  ImportReport take_report() { return std::move(report_); }

 private:
  // A source path as reports show it: UTF-8, secrets redacted.
  std::string shown(std::string_view rel) const { return redactor_.redact(util::to_valid_utf8(rel)).text; }

  void tell(std::string_view phase, std::size_t done, std::size_t total) const {
    if (options_.progress) options_.progress(phase, done, total);
  }

  // A link of the note that nothing will answer to. What the index holds
  // after the reindex tells that in the end (report_dangling); a dry run,
  // or a run without an index, goes by what the plan knows.
  void unresolved(LinkEdit& e, std::string_view target, const char* reason = kNoNoteAnswers) {
    if (!options_.dry_run && index_) return;
    if (e.dangling.insert(notefile::normalize_link_name(target)).second)
      found_dangling_.push_back({e.index, {e.note.shown, std::string(target), reason}});
  }

  // Redacts the imported-from value as the writer will store it, keeping
  // the rules that fired.
  void redact_origin(Planned& p) const {
    auto redacted = redactor_.redact(p.origin);
    p.origin = std::move(redacted.text);
    for (auto& h : redacted.hits) p.early_hits.push_back(std::move(h.name));
  }

  // The notes of the vault an import wrote, by their `imported-from`
  // value, wherever they stand now (moved or renamed since); copies
  // written beside an edited note are left out.
  void find_imported() {
    for (const auto& path : notefile::note_paths(root_)) {
      if (is_incoming_name(path)) continue;
      auto text = util::read_regular_file_text(root_ / path);
      if (!text) continue;
      const auto fm = notefile::split_frontmatter(*text);
      if (auto it = fm.header.find("imported-from"); it != fm.header.end() && !it->second.empty()) {
        imported_at_[it->second].emplace_back(path);
      }
    }
  }

  // Settles what to do with a note an earlier import wrote at `at`.
  void take_previous(Planned& p, const std::string& at, const PreviousImport& before) {
    p.target = at;
    p.fresh = false;
    p.edited = before.edited;
    if (before.digest == p.digest) {
      p.action = Planned::Action::Unchanged;
    } else if (!options_.update) {
      p.action = Planned::Action::Changed;
    } else if (before.edited == false) {
      p.action = Planned::Action::Update;
    } else {
      // Both changed: the vault copy stays, the source's version goes
      // beside it, replacing one written there by an earlier run.
      p.action = Planned::Action::Conflict;
      p.kept = at;
      for (unsigned long long n = 1;; ++n) {
        const std::string candidate = incoming_name(at, n);
        if (claimed_.contains(claim_key(candidate))) continue;
        if (occupied(root_ / candidate) && previous_import(root_ / candidate, *sha_).from != p.origin)
          continue;
        p.target = candidate;
        p.fresh = !occupied(root_ / candidate);
        break;
      }
      claimed_.insert(claim_key(p.kept));
    }
  }

  // Chooses the note's vault path: its source name where usable (else a
  // slug), numbered past names already taken; a file an earlier import of
  // the same source wrote is taken again.
  void choose_target(Planned& p) {
    bool dir_renamed = false;
    const std::string dir = map_dir(dir_of(p.rel), folder_dir_text_, dir_renamed);
    const std::string_view src_stem = note_stem(name_of(p.rel));
    std::string stem(src_stem);
    std::string reason = name_problem(src_stem, kMaxStemBytes);
    if (reason.empty() && !redactor_.redact(src_stem).hits.empty()) reason = "its name holds a secret";
    if (!reason.empty()) {
      stem = notefile::slug(p.redacted_title);
      if (stem == "untitled") stem = notefile::slug(redactor_.redact(util::to_valid_utf8(src_stem)).text);
    }
    if (dir_renamed && reason.empty()) reason = "a directory name could not be used as it is";
    p.base = dir + "/" + stem + ".md";
    // Where an earlier import put it, its own name first.
    if (auto it = imported_at_.find(p.origin); it != imported_at_.end()) {
      std::vector<std::string>& found = it->second;
      std::stable_partition(found.begin(), found.end(), [&](const std::string& f) { return f == p.base; });
      for (const auto& at : found) {
        if (claimed_.contains(claim_key(at))) continue;
        take_previous(p, at, previous_import(root_ / at, *sha_));
        claimed_.insert(claim_key(p.target));
        p.rename_reason = std::move(reason);
        return;
      }
    }
    for (unsigned long long n = 1;; ++n) {
      const std::string candidate = n == 1 ? p.base : dir + "/" + stem + "-" + std::to_string(n) + ".md";
      if (claimed_.contains(claim_key(candidate))) continue;
      const fs::path at = root_ / candidate;
      if (occupied(at)) {
        const PreviousImport before = previous_import(at, *sha_);
        if (before.from != p.origin) continue;
        take_previous(p, candidate, before);
        break;
      }
      p.target = candidate;
      p.action = Planned::Action::New;
      if (n > 1) reason = "the name " + p.base + " is taken";
      break;
    }
    claimed_.insert(claim_key(p.target));
    p.rename_reason = std::move(reason);
  }

  // The source note a link target names, as the source tool finds it.
  std::optional<std::size_t> find_note(std::string target) const {
    if (lower_ascii(target).ends_with(".md")) target.resize(target.size() - 3);
    const std::string key = util::to_lower(target);
    if (dialect_ != LinkDialect::Dendron || key.find('/') != std::string::npos) {
      if (auto it = by_path_.find(key); it != by_path_.end()) return it->second;
    }
    if (auto it = by_stem_.find(key); it != by_stem_.end()) return it->second;
    if (const auto slash = key.rfind('/'); slash != std::string::npos && dialect_ != LinkDialect::Dendron) {
      if (auto it = by_stem_.find(key.substr(slash + 1)); it != by_stem_.end()) {
        const std::string& rel = notes_[it->second].rel;
        if (util::to_lower(rel).find(key) != std::string::npos) return it->second;
      }
    }
    return std::nullopt;
  }

  // Where an attachment goes in the vault, or "" when it is not copied
  // (reported skipped the first time).
  std::string plan_attachment(const std::string& src) {
    if (auto it = attachment_target_.find(src); it != attachment_target_.end()) return it->second;
    std::string dest;
    const fs::path full = tree_ / src;
    struct stat st{};
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      report_.attachments_skipped.push_back({shown(src), "", "not a regular file"});
    } else if (static_cast<std::uint64_t>(st.st_size) > options_.max_attachment_bytes) {
      report_.attachments_skipped.push_back({shown(src), "",
                                             "larger than the " +
                                                 std::to_string(options_.max_attachment_bytes >> 20) +
                                                 " MiB attachment limit"});
    } else if (const std::string problem = name_problem(name_of(src), kMaxNameBytes); !problem.empty()) {
      report_.attachments_skipped.push_back({shown(src), "", problem});
    } else {
      bool renamed = false;
      const std::string dir = map_dir(dir_of(src), folder_dir_text_, renamed);
      dest = dir + "/" + std::string(name_of(src));
      if (secrets::holds_key(name_of(src)))
        dest = free_attachment_path(dir, secrets::neutral_name(name_of(src)));
    }
    attachment_target_.emplace(src, dest);
    attachment_dests_.insert(dest);
    return dest;
  }

  // A path for an attachment whose name held a key: the neutral name,
  // numbered past the paths other attachments take.
  std::string free_attachment_path(const std::string& dir, const std::string& name) const {
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = stem.size() == name.size() ? "" : name.substr(stem.size());
    for (unsigned long long n = 1;; ++n) {
      const std::string candidate = dir + "/" + (n == 1 ? name : stem + "-" + std::to_string(n) + ext);
      if (!attachment_dests_.contains(candidate)) return candidate;
    }
  }

  // The target of a wikilink to an attachment copied under another name:
  // the name it was copied under, each directory holding a key neutral.
  static std::string renamed_target(std::string_view target, std::string_view dest) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t slash = target.find('/'); slash != std::string_view::npos;
         slash = target.find('/', start)) {
      out += secrets::neutral_name(target.substr(start, slash - start));
      out += '/';
      start = slash + 1;
    }
    return out + std::string(name_of(dest));
  }

  // The link as this vault must write it, or nothing to keep it as written.
  std::optional<std::string> rewrite_link(LinkEdit& e, const LinkRef& ref) {
    return ref.kind == LinkRef::Kind::Wiki ? rewrite_wikilink(e, ref) : rewrite_markdown_link(e, ref);
  }

  // A wikilink: an attachment it names is planned; a link to a note is kept
  // where this vault resolves it to the same note, else renamed to a name
  // that does, else reported dangling.
  std::optional<std::string> rewrite_wikilink(LinkEdit& e, const LinkRef& ref) {
    const std::string lower = lower_ascii(ref.target);
    const auto dot = lower.rfind('.');
    const bool file_like = dot != std::string::npos && lower.find('/', dot) == std::string::npos &&
                           !lower.ends_with(".md") && dialect_ != LinkDialect::Dendron;
    if (file_like) {
      // A file such as an image, found by path or, as Obsidian does, by
      // name anywhere in the tree; a note whose name has a dot goes on.
      std::string src;
      if (file_index_.contains(ref.target)) {
        src = ref.target;
      } else if (auto it = file_by_name_.find(util::to_lower(name_of(ref.target)));
                 it != file_by_name_.end()) {
        src = it->second;
      }
      if (!src.empty()) {
        const std::string dest = plan_attachment(src);
        if (dest.empty()) return std::nullopt;
        e.attachments.push_back(src);
        // Copied under a neutral name: the link follows it, so that neither
        // the key nor a broken link reaches the note.
        if (name_of(dest) == name_of(src) && !secrets::holds_key(ref.target)) return std::nullopt;
        ++e.rewritten;
        return vault_wikilink(ref, renamed_target(ref.target, dest));
      }
      if (!find_note(ref.target)) {
        report_.attachments_skipped.push_back(
            {e.note.shown, "", "links to " + ref.written + ", not in the source tree"});
        return std::nullopt;
      }
    }
    // How this vault reads the link as written.
    const std::string inner = ref.written.substr(ref.written.find("[[") + 2);
    std::string_view as_read = inner;
    as_read = as_read.substr(0, as_read.find_first_of("|#]"));
    const auto hit = find_note(ref.target);
    if (!hit) {
      // Kept, and checked against the vault as it will stand: a title may
      // answer to it.
      if (dialect_ == LinkDialect::Dendron && !ref.alias.empty()) {
        ++e.rewritten;
        if (resolver_.resolve(util::trim(ref.target)).empty()) unresolved(e, ref.target);
        return vault_wikilink(ref, ref.target);
      }
      if (resolver_.resolve(util::trim(as_read)).empty()) unresolved(e, util::trim(as_read));
      return std::nullopt;
    }
    const std::string& intended = notes_[*hit].target;
    // Dendron's label and target change places even when the label
    // happens to resolve too: the label is shown, the target followed.
    const bool swap = dialect_ == LinkDialect::Dendron && !ref.alias.empty();
    if (!swap && resolver_.resolve(util::trim(as_read)) == intended) return std::nullopt;
    for (const std::string& name :
         {ref.target, notefile::path_stem(intended).value_or(""), notes_[*hit].redacted_title}) {
      if (name.empty() || name.find_first_of("[]|#") != std::string::npos) continue;
      if (resolver_.resolve(name) == intended) {
        ++e.rewritten;
        return vault_wikilink(ref, name);
      }
    }
    found_dangling_.push_back(
        {e.index, {e.note.shown, ref.written, "another note in the vault answers to its name"}});
    return std::nullopt;
  }

  // A relative Markdown link, to a note or to an attachment: rewritten to
  // the path from the note's vault directory where that differs.
  std::optional<std::string> rewrite_markdown_link(LinkEdit& e, const LinkRef& ref) {
    const fs::path joined = (fs::path(e.src_dir) / ref.target).lexically_normal();
    const std::string src = joined.generic_string();
    if (joined.empty() || src.starts_with("..") || joined.is_absolute()) {
      unresolved(e, ref.target, "leads outside the source tree");
      return std::nullopt;
    }
    std::string to;
    if (is_note_name(name_of(src))) {
      const auto hit = find_note(e.src_dir.empty() ? ref.target : src);
      if (!hit || notes_[*hit].rel != src) {
        unresolved(e, ref.target, "no note in the source tree at that path");
        return std::nullopt;
      }
      to = notes_[*hit].target;
    } else if (file_index_.contains(src)) {
      to = plan_attachment(src);
      if (to.empty()) return std::nullopt;
      e.attachments.push_back(src);
    } else {
      report_.attachments_skipped.push_back(
          {e.note.shown, "", "links to " + ref.written + ", not in the source tree"});
      return std::nullopt;
    }
    const std::string rel_dest = relative_from(e.note_dir, to);
    if (rel_dest == fs::path(ref.target).lexically_normal().generic_string()) return std::nullopt;
    ++e.rewritten;
    std::string out = ref.embed ? "![" : "[";
    out += ref.alias + "](" + percent_encode_spaces(rel_dest);
    if (!ref.heading.empty()) out += "#" + ref.heading;
    return out + ")";
  }

  // Stages one ready note: its attachments first, then the note; on a
  // failure, whatever was staged for it is removed.
  void stage_note(NoteWrite& w, std::string_view text, const std::vector<std::string>& attachments) {
    const Planned& p = notes_[w.note];
    stage_attachments(w, attachments);
    if (w.failure.empty()) stage(w, root_ / p.target, text, p.fresh);
    if (!w.failure.empty()) {
      for (const auto& f : w.files) (void)disk_.remove(AT_FDCWD, f.temp);
      w.files.clear();
    }
  }

  // Stages the attachments a note references that are not copied yet; an
  // identical file already in place is kept, a different one is replaced
  // only with --update (else reported skipped). A text attachment is
  // redacted as a note is; a binary one is copied as it is.
  void stage_attachments(NoteWrite& w, const std::vector<std::string>& attachments) {
    for (const auto& src : attachments) {
      const std::string& dest = attachment_target_[src];
      if (dest.empty() || copied_.contains(dest)) continue;
      auto bytes = util::read_file_bytes(tree_ / src);
      if (!bytes) {
        w.failure = "attachment " + shown(src) + " cannot be read: " + bytes.error();
        return;
      }
      if (is_text(*bytes)) {
        auto redacted = redactor_.redact(*bytes);
        for (const auto& h : redacted.hits) ++report_.secrets[h.name];
        *bytes = std::move(redacted.text);
      }
      const fs::path at = root_ / dest;
      if (occupied(at)) {
        auto existing = util::read_file_bytes(at);
        if ((existing && *existing == *bytes) || !options_.update) {
          if (!existing || *existing != *bytes) {
            report_.attachments_skipped.push_back(
                {shown(src), dest, "a different file already stands there"});
          }
          copied_.insert(dest);
          continue;
        }
      }
      if (!stage(w, at, *bytes, false)) return;
      copied_.insert(dest);
      w.attachment_dests.push_back(dest);
    }
  }

  // Writes the contents to a temporary file beside the target, creating
  // its directory; false (with the failure recorded) when that fails.
  bool stage(NoteWrite& w, const fs::path& target, std::string_view contents, bool fresh) {
    std::error_code dir_ec;
    fs::create_directories(target.parent_path(), dir_ec);
    if (dir_ec) {
      w.failure = "create " + util::display_path(target.parent_path()) + ": " + util::error_text(dir_ec);
      return false;
    }
    const fs::path temp = disk::temp_beside(target);
    if (auto err = write_unflushed(disk_, temp, contents); !err.empty()) {
      w.failure = "write " + util::display_path(temp) + ": " + err;
      return false;
    }
    w.files.push_back({temp.native(), target.native(), fresh});
    return true;
  }

  const fs::path& root_;
  store::Index* index_;
  const ImportOptions& options_;
  disk::Disk& disk_;
  const fs::path tree_;
  const std::optional<fs::path> vault_inside_;
  const std::string folder_dir_text_;
  const std::string origin_prefix_;  // the tree's path as imported-from values begin
  std::optional<util::Sha256> sha_;
  std::map<std::string, std::vector<std::string>> imported_at_;  // imported-from -> vault paths
  const secrets::SecretRedactor redactor_{};
  ImportReport report_;
  LinkDialect dialect_ = LinkDialect::Obsidian;
  Walked walked_;
  std::vector<Planned> notes_;
  std::unordered_set<std::string> claimed_;  // claim keys of the paths chosen so far
  std::unordered_map<std::string, std::size_t> by_stem_;  // lower-cased stem -> note
  std::unordered_map<std::string, std::size_t> by_path_;  // lower-cased path without extension -> note
  std::unordered_map<std::string, std::size_t> file_index_;  // source rel -> walked_.files
  std::unordered_map<std::string, std::string> file_by_name_;  // lower-cased name -> first rel
  notefile::Resolver resolver_;
  std::map<std::string, std::string> attachment_target_;  // source rel -> vault rel ("" = not copied)
  std::set<std::string> attachment_dests_;  // the vault rels planned for attachments
  std::vector<NoteWrite> writes_;  // by composed note, in plan order
  // The notes put in place, in plan order, each with its line of the report.
  struct Written {
    std::size_t note;
    const std::vector<ImportReport::Item>* list;
    std::size_t at;
  };
  std::vector<Written> written_;
  std::size_t indexed_before_ = 0;  // the notes the index held before the import
  // Dangling links found while composing, by the note's place in the plan.
  std::vector<std::pair<std::size_t, ImportReport::Item>> found_dangling_;
  std::set<std::string> copied_;  // vault rels of attachments dealt with
  bool wrote_ = false;  // some note was put in place
};

}  // namespace

notefile::Result<ImportReport> import_tree(const fs::path& root, store::Index* index,
                                           const ImportOptions& options, disk::Disk& disk) {
  auto source = open_source(root, options.source);
  if (!source) return std::unexpected(source.error());
  TreeImport run(root, index, options, disk, std::move(*source));
  run.choose_dialect();
  run.walk();
  if (auto planned = run.plan_notes(); !planned) return std::unexpected(planned.error());
  run.index_source_names();
  run.build_resolver();
  run.compose_and_stage();
  run.commit_writes();
  run.report_outcomes();
  run.release_plan();
  if (auto reindexed = run.reindex_written(); !reindexed) return std::unexpected(reindexed.error());
  if (auto dangling = run.report_dangling(); !dangling) return std::unexpected(dangling.error());
  return run.take_report();
}

}  // namespace vault
