#include "vault/move.h"

#include <fcntl.h>
#include <re2/re2.h>

#include <cerrno>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "notefile/folder.h"
#include "notefile/links.h"
#include "notefile/location.h"
#include "notefile/markdown_links.h"
#include "notefile/note_format.h"
#include "notefile/notes_parse.h"
#include "secrets/names.h"
#include "store/link_refresh.h"
#include "store/links_query.h"
#include "store/sqlite.h"
#include "util/fs.h"
#include "util/quote.h"
#include "util/unicode.h"
#include "vault/batch_write.h"
#include "vault/move_index.h"
#include "vault/move_links.h"
#include "vault/move_names.h"
#include "vault/writer.h"

namespace vault {

namespace fs = std::filesystem;

namespace {

// The link reader's expression with the heading and alias parts captured
// together, so that a link can be rebuilt around a new target.
const RE2& link_parts_pattern() {
  static const RE2* const pattern = [] {
    auto* re = new RE2(R"(\[\[([^\[\]|#]+)((?:#[^\[\]|]*)?(?:\|[^\[\]]*)?)\]\])");
    if (!re->ok()) throw std::logic_error("wikilink pattern is a literal");
    return re;
  }();
  return *pattern;
}

std::unexpected<MoveError> vault_failure(notefile::VaultError e) {
  return std::unexpected(MoveError{MoveError::Kind::Vault, std::move(e), {}});
}

std::unexpected<MoveError> refusal(MoveError::Kind kind, std::string subject) {
  return std::unexpected(MoveError{kind, notefile::VaultError::io("", ""), std::move(subject)});
}

// A path the note walk would index: every component visible, a ".md" name,
// under one of the folders.
bool is_note_path(std::string_view rel) {
  if (!notefile::folder_from_relative_path(rel)) return false;
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    const auto part = rel.substr(start, slash - start);
    if (part.empty() || part.front() == '.') return false;
    start = slash + 1;
  }
  return rel.size() > 3 && rel.ends_with(".md");
}

// The title the note parser would give this text at a path with this stem.
std::string title_of(std::string_view text, std::string_view stem) {
  const notefile::Frontmatter fm = notefile::split_frontmatter(text);
  if (auto it = fm.header.find("title"); it != fm.header.end()) return std::string(util::trim(it->second));
  std::size_t start = 0;
  const std::string_view body = fm.body;
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    const auto line = body.substr(start, end - start);
    if (line.starts_with("# ")) return std::string(util::trim(line.substr(2)));
    start = end + 1;
  }
  return std::string(util::trim(stem));
}

// A name usable as a link target: not blank, and nothing in it that would
// end or split the link.
bool usable_target(std::string_view name) {
  return !util::trim(name).empty() && name.find_first_of("[]|#\n\r") == std::string_view::npos;
}

// The notes whose links may lead to the note at `path`: those whose links
// the index resolved to it, and, when the index does not hold the note (a
// file whose name holds a key, or one placed since the last reindex), those
// with links it left unresolved.
notefile::Result<std::vector<std::string>> linking_notes(store::Index& index, std::string_view path,
                                                         bool indexed) {
  auto q = index.connection().prepare(
      indexed ? "SELECT DISTINCT src_path FROM vault_links WHERE dst_path = ?1"
              : "SELECT DISTINCT src_path FROM vault_links WHERE dst_path = ?1 OR dst_path = ''");
  if (!q) return std::unexpected(q.error());
  if (auto b = q->bind(1, path); !b) return std::unexpected(b.error());
  std::vector<std::string> out;
  auto rows = q->each_row([&](const store::Statement& row) {
    if (auto p = row.text(0)) out.push_back(std::move(*p));
  });
  if (!rows) return std::unexpected(rows.error());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::string MoveError::display() const {
  switch (kind) {
    case Kind::Vault:
      return error.display();
    case Kind::NotANote:
      return util::quoted(subject) +
             " is not a note: mv moves .md notes inside the folders (see `vorna quelm list`)";
    case Kind::NotNotePath:
      return "cannot move a note to " + util::quoted(subject) +
             ": give a .md path inside one of the folders, such as `Wiki/Concepts/new-name.md`";
    case Kind::TargetExists:
      return util::quoted(subject) + " already exists — mv never replaces a note; pick another path";
    case Kind::KeyInName:
      return "cannot move a note to " + util::quoted(subject) +
             ": a file name never holds a key or a secret placeholder — pick another name";
    case Kind::NoName:
      return "no link name would lead to " + util::quoted(subject) +
             ": its title and file name already belong to notes with smaller paths — pick another name";
  }
  return {};
}

namespace {

// The fence a line opens or closes: ``` or ~~~ (three or more) after at most
// three spaces, as its character; 0 for any other line.
char fence_of(std::string_view line) {
  std::size_t i = 0;
  while (i < 3 && i < line.size() && line[i] == ' ') ++i;
  if (line.size() < i + 3) return 0;
  const char c = line[i];
  if ((c != '`' && c != '~') || line[i + 1] != c || line[i + 2] != c) return 0;
  return c;
}

bool blank(std::string_view line) { return util::trim(line).empty(); }

bool indented(std::string_view line) { return line.starts_with("    ") || line.starts_with("\t"); }

// A list item's first line: a bullet or a number and a dot or parenthesis,
// then a space.
bool list_item(std::string_view line) {
  const std::string_view t = util::trim_start(line);
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ') return true;
  std::size_t i = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  return i > 0 && i + 1 < t.size() && (t[i] == '.' || t[i] == ')') && t[i + 1] == ' ';
}

// The byte ranges of a line's code spans: a run of backticks up to the next
// run of as many; a run with no partner is literal text.
std::vector<std::pair<std::size_t, std::size_t>> code_spans(std::string_view line) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  const auto run_at = [&](std::size_t i) {
    std::size_t j = i;
    while (j < line.size() && line[j] == '`') ++j;
    return j - i;
  };
  for (std::size_t i = line.find('`'); i != std::string_view::npos;) {
    const std::size_t n = run_at(i);
    std::size_t close = std::string_view::npos;
    for (std::size_t j = line.find('`', i + n); j != std::string_view::npos;) {
      const std::size_t m = run_at(j);
      if (m == n) {
        close = j;
        break;
      }
      j = line.find('`', j + m);
    }
    if (close == std::string_view::npos) {
      i = line.find('`', i + n);
      continue;
    }
    spans.emplace_back(i, close + n);
    i = line.find('`', close + n);
  }
  return spans;
}

}  // namespace

std::string rewrite_wikilinks(
    std::string_view text, const std::function<std::optional<std::string>(std::string_view)>& replacement) {
  const RE2& re = link_parts_pattern();
  std::string out;
  out.reserve(text.size());
  char fence = 0;  // the open fence's character
  // Indented code: lines of four spaces or a tab after a blank line that
  // follows neither a list item's lines nor other indented text.
  bool in_indented = false;
  bool after_blank = true;
  bool list_context = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    bool code = false;
    if (fence != 0) {
      code = true;
      if (fence_of(line) == fence) fence = 0;
    } else if (const char opened = fence_of(line); opened != 0) {
      code = true;
      fence = opened;
    } else if (blank(line)) {
      // A blank line neither opens nor closes indented code.
    } else if (indented(line) && (in_indented || (after_blank && !list_context))) {
      code = in_indented = true;
    } else {
      in_indented = false;
      if (list_item(line)) {
        list_context = true;
      } else if (!indented(line) && after_blank) {
        list_context = false;
      }
    }
    after_blank = blank(line);
    if (!code) {
      const auto spans = code_spans(line);
      const auto in_code = [&](std::size_t at) {
        return std::any_of(spans.begin(), spans.end(),
                           [&](const auto& s) { return at >= s.first && at < s.second; });
      };
      std::size_t pos = 0;
      re2::StringPiece parts[3];
      const re2::StringPiece whole(line.data(), line.size());
      std::string rebuilt;
      while (pos <= line.size() && re.Match(whole, pos, line.size(), RE2::UNANCHORED, parts, 3)) {
        const std::size_t match_begin = static_cast<std::size_t>(parts[0].data() - line.data());
        const std::size_t match_end = match_begin + parts[0].size();
        const std::string_view raw(parts[1].data(), parts[1].size());
        std::string_view trimmed = util::trim(raw);
        // A table writes the bar as "\\|"; the backslash stays, outside the name.
        if (trimmed.ends_with('\\') && parts[2].size() > 0 && parts[2][0] == '|' &&
            trimmed.data() + trimmed.size() == raw.data() + raw.size()) {
          trimmed.remove_suffix(1);
        }
        rebuilt.append(line.substr(pos, match_begin - pos));
        auto name = trimmed.empty() || in_code(match_begin) ? std::nullopt : replacement(trimmed);
        if (name) {
          rebuilt += "[[";
          rebuilt.append(raw.substr(0, static_cast<std::size_t>(trimmed.data() - raw.data())));
          rebuilt += *name;
          rebuilt.append(raw.substr(static_cast<std::size_t>(trimmed.data() - raw.data()) + trimmed.size()));
          rebuilt.append(parts[2].data(), parts[2].size());
          rebuilt += "]]";
        } else {
          rebuilt.append(line.substr(match_begin, match_end - match_begin));
        }
        pos = match_end;
      }
      rebuilt.append(line.substr(std::min(pos, line.size())));
      out += rebuilt;
      if (!last) out += '\n';
      continue;
    }
    out.append(line);
    if (!last) out += '\n';
  }
  return out;
}

std::expected<MovePlan, MoveError> plan_move(const fs::path& root, store::Index& index, std::string_view from,
                                             std::string_view to) {
  auto from_rel = store::indexed_path(root, from);
  if (!from_rel) return vault_failure(from_rel.error());
  if (!is_note_path(*from_rel)) return refusal(MoveError::Kind::NotANote, *from_rel);
  if (secrets::holds_key(to)) return refusal(MoveError::Kind::KeyInName, secrets::shown(util::trim(to)));
  auto target = notefile::resolve_new_note(root, to);
  if (!target) return vault_failure(target.error());
  auto croot = notefile::canonical_root(root);
  if (!croot) return vault_failure(croot.error());
  const std::string to_rel = target->lexically_relative(*croot).generic_string();
  if (!is_note_path(to_rel)) return refusal(MoveError::Kind::NotNotePath, std::string(util::trim(to)));
  std::error_code ec;
  if (fs::exists(fs::symlink_status(*croot / to_rel, ec)) || to_rel == *from_rel) {
    return refusal(MoveError::Kind::TargetExists, to_rel);
  }

  auto text = util::read_file_text(*croot / *from_rel);
  if (!text) return vault_failure(notefile::VaultError::io("read " + *from_rel, text.error()));
  const std::string old_title = title_of(*text, notefile::path_stem(*from_rel).value_or(""));
  const std::string new_stem = notefile::path_stem(to_rel).value_or("");
  auto names_opened = MoveNames::open(index, *from_rel, old_title, to_rel, title_of(*text, new_stem));
  if (!names_opened) return vault_failure(names_opened.error());
  MoveNames& names = *names_opened;
  const bool from_indexed = names.indexed(*from_rel);
  const std::vector<std::string> from_keys = notefile::note_link_keys(*from_rel, old_title);

  // The name that leads to the note after the move: its new file name, else
  // its title.
  std::optional<std::string> new_name;
  for (const std::string& candidate : {new_stem, title_of(*text, new_stem)}) {
    if (usable_target(candidate) && names.will(candidate) == to_rel) {
      new_name = std::string(util::trim(candidate));
      break;
    }
  }
  bool unnamed = false;
  auto replacement = [&](std::string_view name) -> std::optional<std::string> {
    if (names.was(name) != *from_rel || names.will(name) == to_rel) return std::nullopt;
    if (!new_name) unnamed = true;
    return new_name;
  };
  // Links written as paths ([[Folder/Note]], [text](../Note.md)) follow the
  // note by path.
  const MovedNote moved{*from_rel, to_rel};
  const auto exists = [&](const std::string& p) {
    std::error_code ignored;
    return p == *from_rel || names.indexed(p) || fs::is_regular_file(*croot / p, ignored);
  };
  const auto rewrite = [&](std::string_view text, std::string_view before_path, std::string_view after_path) {
    std::string wiki = rewrite_wikilinks(text, [&](std::string_view name) -> std::optional<std::string> {
      // Only a name the moved note answers to, or one naming its path, can
      // lead to it.
      const std::string key = notefile::normalize_link_name(name);
      if (std::find(from_keys.begin(), from_keys.end(), key) != from_keys.end()) return replacement(name);
      if (!may_name(name, *from_rel)) return std::nullopt;
      if (!names.was(name).empty()) return std::nullopt;
      if (path_link_target(before_path, name, moved, exists) != *from_rel) return std::nullopt;
      if (name.find('/') == std::string_view::npos) {
        if (!new_name) unnamed = true;
        return new_name;
      }
      return notefile::names_markdown_file(name) ? to_rel : to_rel.substr(0, to_rel.size() - 3);
    });
    return repoint_markdown_links(wiki, before_path, after_path, moved, exists);
  };

  MovePlan plan;
  plan.from = *from_rel;
  plan.to = to_rel;
  secrets::SecretRedactor redactor;
  {
    auto redacted = redactor.redact(rewrite(*text, *from_rel, to_rel));
    plan.moved_text = std::move(redacted.text);
    plan.hits = std::move(redacted.hits);
  }
  auto sources = linking_notes(index, *from_rel, from_indexed);
  if (!sources) return vault_failure(sources.error());
  for (const std::string& src : *sources) {
    if (src == *from_rel) continue;
    const fs::path full = *croot / src;
    if (!fs::is_regular_file(full, ec)) continue;  // gone since it was indexed
    auto old_text = util::read_file_text(full);
    if (!old_text) return vault_failure(notefile::VaultError::io("read " + src, old_text.error()));
    std::string new_text = rewrite(*old_text, src, src);
    if (new_text == *old_text) continue;
    auto redacted = redactor.redact(new_text);
    plan.hits.insert(plan.hits.end(), redacted.hits.begin(), redacted.hits.end());
    plan.rewrites.push_back({src, std::move(redacted.text)});
  }
  if (names.error()) return vault_failure(*names.error());
  if (unnamed) return refusal(MoveError::Kind::NoName, to_rel);
  plan.from_title = old_title;
  plan.to_title = title_of(*text, new_stem);
  return plan;
}

std::expected<MoveOutcome, MoveFailure> apply_move(const fs::path& root, store::Index& index,
                                                   const MovePlan& plan, disk::Disk& disk) {
  MoveOutcome outcome;
  auto croot = notefile::canonical_root(root);
  if (!croot) return std::unexpected(MoveFailure{croot.error(), false, {}});
  const fs::path target = *croot / plan.to;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    return std::unexpected(MoveFailure{
        notefile::VaultError::io("create " + util::display_path(target.parent_path()), util::error_text(ec)),
        false,
        {}});
  }
  const auto appeared = [&] {
    return std::unexpected(MoveFailure{
        notefile::VaultError::io("write " + plan.to, "a file appeared there during the move"), false, {}});
  };
  if (fs::exists(fs::symlink_status(target, ec))) return appeared();
  // The note takes its new name only if nothing stands there even now, so
  // a file created there since the check above is never replaced.
  std::vector<BatchFile> files{{target, plan.moved_text, true}};
  for (const auto& rw : plan.rewrites) files.push_back({*croot / rw.path, rw.text});
  if (auto w = write_batch(files, disk); !w) {
    const std::size_t done = w.error().renamed;
    if (done == 0 && w.error().code == EEXIST) return appeared();
    for (std::size_t i = 1; i < done; ++i) outcome.rewritten.push_back(plan.rewrites[i - 1].path);
    return std::unexpected(MoveFailure{w.error().error, done > 0, outcome.rewritten});
  }
  for (const auto& rw : plan.rewrites) outcome.rewritten.push_back(rw.path);
  if (const int err = disk.remove(AT_FDCWD, *croot / plan.from); err != 0 && err != ENOENT) {
    return std::unexpected(
        MoveFailure{notefile::VaultError::io("remove " + plan.from, util::system_error_text(err)), true,
                    outcome.rewritten});
  }
  // A failure rolls the index's transaction back.
  if (auto r = index_move(*croot, index, plan); !r) outcome.index_error = r.error();
  return outcome;
}

}  // namespace vault
