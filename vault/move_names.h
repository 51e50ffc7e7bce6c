#pragma once
// The names of notes before and after a move, resolved as resolvers over
// every note would resolve them while the index is read only for the link
// keys asked about: a move's cost follows the links it touches, not the
// vault's size.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "notefile/error.h"
#include "notefile/links.h"
#include "store/index.h"
#include "store/sqlite.h"

namespace vault {

class MoveNames {
 public:
  // The note at `from` (titled `from_title`) goes to `to` (titled
  // `to_title`). The key table is brought in step first; when it cannot be,
  // every title is read once instead. Outside any transaction.
  static notefile::Result<MoveNames> open(store::Index& index, std::string from, std::string from_title,
                                          std::string to, std::string to_title);

  // Reads the notes that answer to these keys, in one pass.
  [[nodiscard]] notefile::Result<void> load(const std::unordered_set<std::string>& keys);
  // The note a name means before and after the move ("" when none); a key
  // not loaded is read first. A failed read answers "" and is kept in error().
  std::string was(std::string_view name);
  std::string will(std::string_view name);
  // Whether the index holds a note row at the path.
  bool indexed(const std::string& path);
  // The paths other than the moved note's that answered to the key before
  // the move.
  std::vector<std::string> owners(const std::string& key);
  const std::optional<notefile::VaultError>& error() const { return error_; }

 private:
  MoveNames(store::Index& index, std::string from, std::string from_title, std::string to,
            std::string to_title);
  void load_key(const std::string& key);

  store::Index* index_;
  std::string from_, from_title_, to_, to_title_;
  bool every_title_ = false;  // the key table is out of reach: all titles read
  notefile::Resolver was_ = notefile::Resolver::for_keys({});
  notefile::Resolver will_ = notefile::Resolver::for_keys({});
  std::unordered_set<std::string> loaded_;
  // The notes offered so far (other than the moved one), for owners().
  std::vector<std::pair<std::string, std::string>> offered_;
  std::optional<store::Statement> note_at_;
  std::optional<notefile::VaultError> error_;
};

}  // namespace vault
