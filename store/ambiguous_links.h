#pragma once
// Link names several notes answer to: the links using such a name go to the
// note with the smallest path, and the others cannot be reached by it.
#include <optional>
#include <string>
#include <vector>

#include "notefile/error.h"
#include "notefile/folder.h"
#include "store/index.h"

namespace store {

struct AmbiguousTarget {
  std::string name;  // the spelling most linking notes use (byte order breaks ties)
  std::string path;  // the note the links go to: the smallest path answering
  std::vector<std::string> also;  // the other notes answering to the name, by path
  std::vector<std::string> notes;  // the notes holding such a link, by path
};

// Every link key that two or more notes answer to by title or file stem and
// that a stored link of a note in the folder (every note when none) uses,
// by name.
[[nodiscard]] notefile::Result<std::vector<AmbiguousTarget>> ambiguous_targets(
    Index& index, std::optional<notefile::Folder> folder);

}  // namespace store
