#pragma once
// The shared corpus of real data (web pages, manifests, a vault, secrets)
// that some tests, fuzz seeds and benchmarks read besides the repository's
// own fixtures. One setting finds it: the environment variable
// QUELM_CORPUS_DIR, else <repo>/../shared/corpus. Where it is absent the
// tests that need it skip with kNoCorpus as the reason.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

namespace testing_support {

inline constexpr std::string_view kNoCorpus = "shared corpus not found (set QUELM_CORPUS_DIR)";

// `rel` inside the corpus, or nullopt when it does not exist there.
inline std::optional<std::filesystem::path> corpus_path(const std::filesystem::path& rel = {}) {
  std::filesystem::path dir;
  if (const char* set = std::getenv("QUELM_CORPUS_DIR"); set && *set) {
    dir = set;
  } else {
    dir = std::filesystem::path(QUELM_SOURCE_DIR).parent_path() / "shared" / "corpus";
  }
  if (!rel.empty()) dir /= rel;
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) return std::nullopt;
  return dir;
}

}  // namespace testing_support
