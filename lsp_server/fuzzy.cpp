#include "lsp_server/fuzzy.h"

namespace lsp_server {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool word_start(std::string_view s, std::size_t i) {
  if (i == 0) return true;
  const char p = s[i - 1];
  return p == ' ' || p == '-' || p == '_' || p == '/' || p == '.';
}

}  // namespace

std::optional<int> fuzzy_score(std::string_view typed, std::string_view candidate) {
  int score = 0;
  std::size_t at = 0;
  std::size_t previous = std::string_view::npos;
  for (const char t : typed) {
    const char want = lower(t);
    while (at < candidate.size() && lower(candidate[at]) != want) ++at;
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

}  // namespace lsp_server
