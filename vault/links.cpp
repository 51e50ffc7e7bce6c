/*
 * Finds the wikilink targets of Markdown bodies, turns link names into keys, and maps keys to note
 * paths. `wikilinks` walks the body line by line, flips a fence flag on each line whose trimmed
 * start is ```, and scans only lines outside fences with the pattern, keeping each target once by
 * its `normalize_link_name` key. `Resolver::build` offers every path under the key of its title
 * and under the key of its file stem, and `offer` keeps the byte-wise smallest path per key, so
 * input order does not change the result.
 */
#include "vault/links.h"

#include <re2/re2.h>

#include <set>
#include <stdexcept>

#include "util/unicode.h"

namespace vault {

namespace {

// Double brackets around a target without brackets, bars or number signs,
// then an optional heading part and an optional alias.
const RE2& wikilink_pattern() {
  // Compiled once, on first use, and kept for the life of the program.
  static const RE2* const pattern = [] {
    auto* re = new RE2(R"(\[\[([^\[\]|#]+)(?:#[^\[\]|]*)?(?:\|[^\[\]]*)?\]\])");
    if (!re->ok()) throw std::logic_error("wikilink pattern is a literal");
    return re;
  }();
  return *pattern;
}

bool opens_or_closes_fence(std::string_view line) {
  return util::trim_start(line).starts_with("```");
}

}  // namespace

std::vector<std::string> wikilinks(std::string_view body) {
  const RE2& re = wikilink_pattern();
  std::vector<std::string> out;
  std::set<std::string> seen;
  bool in_fence = false;
  std::size_t start = 0;
  // The `<=` also visits the empty line after a final newline; `start` passes `body.size()` after
  // the last line, which ends the loop.
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view line = body.substr(start, end - start);
    start = end + 1;
    // The whole fence line is skipped, so "```cpp [[X]]" yields nothing; "~~~" lines do not
    // toggle.
    if (opens_or_closes_fence(line)) {
      in_fence = !in_fence;
      continue;
    }
    if (in_fence) continue;
    re2::StringPiece rest(line.data(), line.size());
    re2::StringPiece target;
    // Each call moves `rest` past the match and puts the first capture, the target, in `target`.
    while (RE2::FindAndConsume(&rest, re, &target)) {
      const std::string_view trimmed = util::trim(std::string_view(target.data(), target.size()));
      if (trimmed.empty()) continue;
      // "scaling-laws" and "Scaling Laws" share the key "scaling laws", so only the first spelling
      // met is kept.
      if (seen.insert(normalize_link_name(trimmed)).second) out.emplace_back(trimmed);
    }
  }
  return out;
}

std::string normalize_link_name(std::string_view name) {
  std::string lower = util::to_lower(name);
  for (char& c : lower) {
    // Done before collapsing, so "---" becomes three spaces and then nothing.
    if (c == '-') c = ' ';
  }
  std::string out;
  std::string_view text = lower;
  std::size_t pos = 0;
  bool pending_space = false;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t cp = util::decode_utf8(text, pos);
    // Tested on the decoded code point, so U+00A0 counts; a leading run is dropped because `out`
    // is still empty, and a trailing run is never written.
    if (util::is_white_space(cp)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(text.substr(at, pos - at));
  }
  return out;
}

std::optional<std::string> path_stem(std::string_view rel_path) {
  while (!rel_path.empty() && rel_path.back() == '/') rel_path.remove_suffix(1);
  const std::size_t slash = rel_path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? rel_path : rel_path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  // A dot at position 0 keeps the name whole: ".md" stays ".md".
  const std::string_view stem = (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
  return util::to_valid_utf8(stem);
}

void Resolver::offer(std::string key, const std::string& path) {
  auto [it, inserted] = by_key_.try_emplace(std::move(key), path);
  // `std::string` comparison is byte-wise, so "Raw/alpha.md" beats "Raw/b.md".
  if (!inserted && it->second > path) it->second = path;
}

Resolver Resolver::build(const std::vector<std::pair<std::string, std::string>>& path_titles) {
  Resolver r;
  for (const auto& [path, title] : path_titles) {
    r.offer(normalize_link_name(title), path);
    r.offer(normalize_link_name(path_stem(path).value_or("")), path);
  }
  return r;
}

std::string Resolver::resolve(std::string_view name) const {
  auto it = by_key_.find(normalize_link_name(name));
  return it == by_key_.end() ? std::string() : it->second;
}

}  // namespace vault
