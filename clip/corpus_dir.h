#pragma once
// Where the tests find the shared page corpus: $QUELM_CORPUS_DIR when set,
// else the directory the build names. Tests skip when it is absent.
#include <cstdlib>
#include <filesystem>

namespace clip {

inline std::filesystem::path corpus_pages_dir() {
  const char* env = std::getenv("QUELM_CORPUS_DIR");
  return std::filesystem::path(env != nullptr && *env != '\0' ? env : QUELM_CORPUS_DIR) / "web-pages";
}

}  // namespace clip
