/*
 * Turns option text shared by the front ends into typed values: a folder name into a Folder, a
 * count into a positive limit, and tag lists into trimmed tag names, each refusing bad input with
 * a usage failure (code 2).
 */
#include "app/options.h"

#include <algorithm>
#include <charconv>

#include "notefile/inline_tags.h"
#include "util/quote.h"
#include "util/unicode.h"

namespace app {

Expected<std::optional<notefile::Folder>> folder_named(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  auto folder = notefile::parse_folder(*name);
  if (!folder) {
    return failure("unknown folder " + util::quoted(*name) +
                       " — use one of inbox, raw, summary, concept, entity, doctrine",
                   2);
  }
  return folder;
}

// Accepts an optional sign and then digits only: "+5" gives 5, while "-3", "0", " 5" and "5x" all
// fail, as does a number too large for int64_t.
Expected<std::int64_t> result_limit(const std::optional<std::string>& raw, std::int64_t fallback) {
  if (!raw) return fallback;
  std::string_view s = *raw;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  bool ok = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  std::int64_t n = 0;
  if (ok) {
    // Parse with the sign so that the most negative value still fits.
    std::string digits = (neg ? "-" : "") + std::string(s);
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    ok = ec == std::errc() && p == digits.data() + digits.size();
  }
  if (!ok || n < 1) return failure("-n takes a positive number, got " + util::quoted(*raw), 2);
  return n;
}

// Splits on every comma and trims each piece: " a, ,b," gives {"a","b"}, and an empty string gives
// none.
std::vector<std::string> split_tags(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = s.find(',', start);
    const std::string_view piece =
        util::trim(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

Expected<std::vector<std::string>> tag_filters(const std::vector<std::string>& given) {
  std::vector<std::string> tags;
  for (const auto& v : given) {
    // A value that tag_name turns into an empty tag fails the whole list.
    auto t = notefile::tag_name(v);
    if (t.empty()) return failure("--tag needs a tag, got " + util::quoted(v), 2);
    tags.push_back(std::move(t));
  }
  return tags;
}

}  // namespace app
