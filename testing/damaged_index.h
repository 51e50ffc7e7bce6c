#pragma once
// Damaging an SQLite file on purpose, for the tests of what a reader does
// with a page it cannot read.
#include <filesystem>
#include <string>
#include <string_view>

#include "testing/files.h"

namespace testing_support {

// Overwrites the first byte of the page of `db` that holds `marker` with a
// byte no b-tree page starts with. False when the marker is not in the file.
inline bool damage_page_holding(const std::filesystem::path& db, std::string_view marker) {
  std::string bytes = slurp(db);
  const std::size_t at = bytes.find(marker);
  if (bytes.size() < 100 || at == std::string::npos) return false;
  const std::size_t page_size =
      (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
  bytes[at / page_size * page_size] = '\xff';
  spit(db, bytes);
  return true;
}

}  // namespace testing_support
