#include "lsp_server/fuzzy.h"

#include <algorithm>
#include <cstring>

#include "lsp_server/name_index.h"

namespace lsp_server {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The score, `find(c, at)` giving where the character c (lower case) next
// occurs in the candidate from `at` on, or the candidate's size.
template <class Find>
std::optional<int> score_with(std::string_view typed, std::string_view candidate, Find find) {
  int score = 0;
  std::size_t at = 0;
  std::size_t previous = std::string_view::npos;
  for (const char t : typed) {
    at = find(lower(t), at);
    if (at == candidate.size()) return std::nullopt;
    score += 1;
    if (at == 0) score += 8;
    if (word_start(candidate, at)) score += 4;
    if (previous != std::string_view::npos && at == previous + 1) score += 3;
    previous = at;
    ++at;
  }
  // Shorter candidates first among equals.
  return score * 256 - static_cast<int>(std::min<std::size_t>(candidate.size(), 255));
}

}  // namespace

std::optional<int> fuzzy_score(std::string_view typed, std::string_view candidate) {
  return score_with(typed, candidate, [&](char want, std::size_t at) {
    while (at < candidate.size() && lower(candidate[at]) != want) ++at;
    return at;
  });
}

std::optional<int> folded_fuzzy_score(std::string_view typed, std::string_view folded) {
  return score_with(typed, folded, [&](char want, std::size_t at) {
    if (at >= folded.size()) return folded.size();
    const void* hit = std::memchr(folded.data() + at, want, folded.size() - at);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - folded.data()) : folded.size();
  });
}

}  // namespace lsp_server
