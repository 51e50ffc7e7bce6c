#pragma once
// Where the vault and its index stand, and whether they agree: the facts
// doctor reports.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace store {

struct Health {
  bool root_exists = false;  // the root is a directory
  bool scaffolded = false;  // every folder directory is there
  bool index_exists = false;  // the index file is there (opening creates it)
  std::int64_t notes_on_disk = 0;
  std::int64_t notes_indexed = 0;
  std::optional<std::string> index_error;  // why the index could not be read
  // The root of the other vault the index is bound to (store/binding.h);
  // it then holds none of this vault's notes.
  std::optional<std::string> bound_elsewhere;

  std::int64_t drift() const { return notes_on_disk - notes_indexed; }
};

// Whether every folder directory of the scaffold is there under the root.
bool is_scaffolded(const std::filesystem::path& root);

// Counts the notes on disk, then opens the index (creating it when missing)
// and counts its rows; the remaining checks look at the result.
Health check_health(const std::filesystem::path& root, const std::filesystem::path& index_file);

}  // namespace store
