/*
 * Builds the language server's in-memory view of the vault from the held index and answers path,
 * name and link questions from it. The constructor fixes a canonical root that relative and
 * absolute both use. notes() loads lazily: load fills the path-sorted note list, its path,
 * link-key and alias maps and the name index, and invalidate makes the next call reload. title,
 * answering and resolve each go through notes() first, so any of them can trigger the load, while
 * read and tags go to disk and the index directly.
 */
#include "lsp_server/vault_view.h"

#include <algorithm>
#include <system_error>

#include "notefile/folder.h"
#include "notefile/links.h"
#include "notefile/location.h"
#include "notefile/markdown_links.h"
#include "store/tags_query.h"

namespace lsp_server {

namespace fs = std::filesystem;

namespace {

std::string folder_word(std::string_view path) {
  // A recognized folder yields its type word; otherwise the directory part is used, so an
  // unrecognized "x/y/b.md" gives "x/y" and a top-level "b.md" gives an empty string.
  if (const auto folder = notefile::folder_from_relative_path(path))
    return std::string(notefile::type_word(*folder));
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// The aliases of a stored header value: a list as the header reader joins
// it ("A, B", or "[A, B]"), each without quotes.
std::vector<std::string> alias_list(std::string_view value) {
  // Brackets are dropped only when both ends have them: "[A, B]" becomes "A, B" before splitting.
  if (value.starts_with('[') && value.ends_with(']')) value = value.substr(1, value.size() - 2);
  std::vector<std::string> out;
  for (std::string piece : store::split_tags(value)) {
    // A matching quote pair is stripped, so 'A' becomes A; a lone quote or a mismatched pair is
    // kept as written.
    if (piece.size() >= 2 && (piece.front() == '"' || piece.front() == '\'') && piece.back() == piece.front())
      piece = piece.substr(1, piece.size() - 2);
    // A piece left empty, such as "" from a pair of quotes, is skipped.
    if (!piece.empty()) out.push_back(std::move(piece));
  }
  return out;
}

}  // namespace

VaultView::VaultView(app::Places places)
    : places_(std::move(places)), held_(places_.index_path, places_.vault_root) {
  std::error_code ec;
  canonical_root_ = fs::weakly_canonical(places_.vault_root, ec);
  // If canonicalizing fails, the configured root is used as given.
  if (ec) canonical_root_ = places_.vault_root;
}

std::optional<std::string> VaultView::relative(const fs::path& path) const {
  std::error_code ec;
  const fs::path full = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  const fs::path rel = full.lexically_relative(canonical_root_);
  // An empty result (the root itself) or one beginning with ".." is outside the vault: with root
  // /v, /v/n/a.md gives "n/a.md" while /w/a.md gives "../w/a.md" and nothing.
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  return rel.generic_string();
}

fs::path VaultView::absolute(std::string_view rel) const { return canonical_root_ / std::string(rel); }

notefile::Result<void> VaultView::load() {
  // The index is fetched before anything is cleared, so failing here leaves the earlier lists in
  // place.
  auto index = held_.get();
  if (!index) return std::unexpected(index.error());
  notes_.clear();
  by_path_.clear();
  by_key_.clear();
  by_alias_.clear();
  auto r = (*index)->for_each_path_title([&](std::string_view path, std::string_view title) {
    // Only a trailing ".md" is dropped: "a/b.md" gives "a/b", and a path without it is kept whole.
    const std::string_view link_path = path.ends_with(".md") ? path.substr(0, path.size() - 3) : path;
    notes_.push_back({std::string(path), std::string(title), std::string(link_path), folder_word(path), {}});
  });
  if (!r) return std::unexpected(r.error());
  // The maps below store positions in notes_, so they must be built after this sort.
  std::sort(notes_.begin(), notes_.end(),
            [](const NoteEntry& a, const NoteEntry& b) { return a.path < b.path; });
  for (std::size_t i = 0; i < notes_.size(); ++i) {
    by_path_[notes_[i].path] = i;
    // Several notes may share a link key; each appends its position, in path order.
    for (const std::string& key : notefile::note_link_keys(notes_[i].path, notes_[i].title)) {
      by_key_[key].push_back(i);
    }
  }
  // Takes aliases, falling back to alias, only from valid JSON frontmatter; the instr test narrows
  // the rows to those whose raw text mentions the key.
  auto q = (*index)->connection().prepare(
      "SELECT path, CASE WHEN json_valid(frontmatter) THEN coalesce(json_extract(frontmatter, "
      "'$.aliases'), json_extract(frontmatter, '$.alias')) END AS a FROM vault_notes "
      "WHERE instr(frontmatter, '\"alias') > 0 AND a IS NOT NULL");
  if (!q) return std::unexpected(q.error());
  auto rows = q->each_row([&](const store::Statement& s) {
    const auto path = s.text_view(0), value = s.text_view(1);
    // Rows with a NULL column, or whose path is not among the loaded notes, are skipped.
    if (!path || !value) return;
    const auto it = by_path_.find(std::string(*path));
    if (it == by_path_.end()) return;
    for (std::string& alias : alias_list(*value)) {
      // The normalized form keys by_alias_, while the note keeps the alias as spelled, in header
      // order.
      by_alias_[notefile::normalize_link_name(alias)].push_back(it->second);
      notes_[it->second].aliases.push_back(std::move(alias));
    }
  });
  if (!rows) return std::unexpected(rows.error());
  names_.clear();
  for (std::size_t i = 0; i < notes_.size(); ++i) {
    const auto note = static_cast<std::uint32_t>(i);
    // Part numbers follow name_part(): 0 the title, 1 the link path, 2 + a the a-th alias, so a
    // note's second alias is part 3.
    names_.add(notes_[i].title, note, 0);
    for (std::size_t a = 0; a < notes_[i].aliases.size(); ++a)
      names_.add(notes_[i].aliases[a], note, static_cast<std::uint32_t>(2 + a));
    names_.add(notes_[i].link_path, note, 1);
  }
  // Set only after every step succeeded, so a failed load is tried again on the next notes() call.
  loaded_ = true;
  return {};
}

notefile::Result<const std::vector<NoteEntry>*> VaultView::notes() {
  if (!loaded_) {
    if (auto r = load(); !r) return std::unexpected(r.error());
  }
  return &notes_;
}

std::optional<std::string> VaultView::title(std::string_view rel) {
  // Called for its load only; a load failure reads as no title.
  if (!notes()) return std::nullopt;
  const auto it = by_path_.find(std::string(rel));
  if (it == by_path_.end()) return std::nullopt;
  return notes_[it->second].title;
}

notefile::Result<std::vector<std::string>> VaultView::answering(std::string_view name) {
  if (auto r = notes(); !r) return std::unexpected(r.error());
  std::vector<std::string> out;
  if (const auto it = by_key_.find(notefile::normalize_link_name(name)); it != by_key_.end()) {
    for (const std::size_t i : it->second) out.push_back(notes_[i].path);
  }
  // Sorted and deduplicated, so the paths come in order without repeats and front() is the
  // alphabetically first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

notefile::Result<std::string> VaultView::resolve(std::string_view src, const DocLink& link) {
  if (auto r = notes(); !r) return std::unexpected(r.error());
  // A link with no target, such as a bare heading link, leads to the note it sits in.
  if (link.target.empty()) return std::string(src);
  if (link.kind == DocLink::Kind::Wiki) {
    auto by_name = answering(link.target);
    if (!by_name) return std::unexpected(by_name.error());
    // A title or stem match beats any alias; among several, the smallest path wins.
    if (!by_name->empty()) return by_name->front();
    if (const auto it = by_alias_.find(notefile::normalize_link_name(link.target)); it != by_alias_.end()) {
      std::string best;
      for (const std::size_t i : it->second) {
        // Alias positions are in row order, not path order, so the smallest path is picked by
        // hand.
        if (best.empty() || notes_[i].path < best) best = notes_[i].path;
      }
      return best;
    }
  }
  // Markdown links, and wikilinks that no name or alias answers, try path candidates in order; the
  // first known note wins.
  for (const std::string& candidate : notefile::link_path_candidates(src, link.target)) {
    if (by_path_.contains(candidate)) return candidate;
  }
  // An empty path means unresolved, which callers can tell apart from an error.
  return std::string();
}

std::optional<std::string> VaultView::read(std::string_view rel) const {
  // Read from the configured root, not the canonical one.
  auto text = notefile::read_note(places_.vault_root, rel);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::vector<std::string> VaultView::tags(std::string_view rel) {
  auto index = held_.get();
  // Every failure (index, prepare, bind, step or no row) yields an empty list, the same as a note
  // without tags.
  if (!index) return {};
  auto q = (*index)->connection().prepare("SELECT tags FROM vault_notes WHERE path = ?1");
  if (!q || !q->bind(1, rel)) return {};
  auto row = q->step();
  if (!row || !*row) return {};
  // A NULL tags column reads as an empty string.
  return store::split_tags(q->text_view(0).value_or(""));
}

}  // namespace lsp_server
