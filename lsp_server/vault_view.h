#pragma once
// The vault as the language server reads it: the index it holds open, the
// notes' titles, aliases and folders kept in memory between changes, and
// link names resolved to notes as the index resolves them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/context.h"
#include "lsp_server/document.h"
#include "lsp_server/name_index.h"
#include "notefile/error.h"
#include "store/held_index.h"

namespace lsp_server {

struct NoteEntry {
  std::string path;  // vault-relative
  std::string title;
  std::string link_path;  // the path without its .md, as a wikilink names it
  std::string folder;  // the folder's type word, else the path's directory
  std::vector<std::string> aliases;
};

class VaultView {
 public:
  explicit VaultView(app::Places places);

  // The context the application's operations take, lending the held index.
  app::Context context() { return {.places = places_, .held_index = &held_}; }
  const std::filesystem::path& root() const { return places_.vault_root; }
  notefile::Result<store::Index*> index() { return held_.get(); }

  // The vault-relative path of an absolute path inside the vault.
  std::optional<std::string> relative(const std::filesystem::path& path) const;
  std::filesystem::path absolute(std::string_view rel) const;

  // Every note, by path; read from the index on first use after a change.
  notefile::Result<const std::vector<NoteEntry>*> notes();
  // The title of the note at `rel`; nothing when the index has no such note.
  std::optional<std::string> title(std::string_view rel);
  // The notes' names by the first letters of their words (parts as
  // name_part() reads them); valid after notes() succeeded.
  const NameIndex& names() const { return names_; }
  // A note's name: part 0 its title, 1 its link path, 2 and on its aliases.
  static const std::string& name_part(const NoteEntry& note, std::uint32_t part) {
    return part == 0 ? note.title : part == 1 ? note.link_path : note.aliases[part - 2];
  }
  // Forgets what was read, after the index changed.
  void invalidate() { loaded_ = false; }

  // The notes a wikilink name answers to by title or file stem, by path
  // (the first is where the link goes).
  notefile::Result<std::vector<std::string>> answering(std::string_view name);
  // The note a link in the note at `src` leads to, as the index resolves
  // it: a wikilink by title or file stem, then by alias, then as a path;
  // a Markdown link as a path from the note's folder, then from the root.
  // Empty when nothing answers; a wikilink without a target is the note itself.
  notefile::Result<std::string> resolve(std::string_view src, const DocLink& link);

  // The note's text on disk.
  std::optional<std::string> read(std::string_view rel) const;
  // The stored tags of a note.
  std::vector<std::string> tags(std::string_view rel);

 private:
  notefile::Result<void> load();

  app::Places places_;
  std::filesystem::path canonical_root_;
  store::HeldIndex held_;
  bool loaded_ = false;
  std::vector<NoteEntry> notes_;
  std::unordered_map<std::string, std::size_t> by_path_;
  // Link key -> positions of the notes answering by title or stem, then by alias.
  std::unordered_map<std::string, std::vector<std::size_t>> by_key_;
  std::unordered_map<std::string, std::vector<std::size_t>> by_alias_;
  NameIndex names_;
};

}  // namespace lsp_server
