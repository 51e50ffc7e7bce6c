/*
 * Maps each Folder to its command-line word and its vault directory, and back again: a word is
 * trimmed and matched without regard to ASCII case against each folder in kFolders order, and a
 * path is classified by the directory it begins with.
 */
#include "notefile/folder.h"

#include "util/unicode.h"

namespace notefile {

std::string_view type_word(Folder folder) {
  switch (folder) {
    case Folder::Inbox:
      return "inbox";
    case Folder::Raw:
      return "raw";
    case Folder::Summary:
      return "summary";
    case Folder::Concept:
      return "concept";
    case Folder::Entity:
      return "entity";
    case Folder::Doctrine:
      return "doctrine";
  }
  // Fallback for a value outside the enumerators, as in folder_dir below.
  return "raw";
}

std::string_view folder_dir(Folder folder) {
  switch (folder) {
    case Folder::Inbox:
      return "+Inbox";
    case Folder::Raw:
      return "Raw";
    case Folder::Summary:
      return "Wiki/Summaries";
    case Folder::Concept:
      return "Wiki/Concepts";
    case Folder::Entity:
      return "Wiki/Entities";
    case Folder::Doctrine:
      return "Doctrine";
  }
  return "Raw";
}

std::optional<Folder> parse_folder(std::string_view text) {
  const std::string_view word = util::trim(text);
  for (const Folder f : kFolders) {
    if (util::ascii_iequals(word, type_word(f))) return f;
  }
  return std::nullopt;
}

std::optional<Folder> folder_from_relative_path(std::string_view path) {
  for (const Folder f : kFolders) {
    const std::string_view dir = folder_dir(f);
    // The slash check keeps "Rawish/x.md" from counting as Raw, and a bare "Raw" with nothing
    // under it matches no folder.
    if (path.size() > dir.size() && path.substr(0, dir.size()) == dir && path[dir.size()] == '/') {
      return f;
    }
  }
  return std::nullopt;
}

}  // namespace notefile
