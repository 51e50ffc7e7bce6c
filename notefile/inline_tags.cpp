#include "notefile/inline_tags.h"

#include <algorithm>

#include "util/unicode.h"

namespace notefile {

namespace {

bool is_tag_char(char32_t cp) {
  return util::is_alphanumeric(cp) || cp == '_' || cp == '-' || cp == '/' || cp == '.';
}

// The length of the run of `c` starting at `at`.
std::size_t run_length(std::string_view line, std::size_t at, char c) {
  std::size_t end = at;
  while (end < line.size() && line[end] == c) ++end;
  return end - at;
}

// A fence line opens or closes a fenced block: up to three spaces, then
// three or more backticks or tildes. Sets `fence` to the run.
bool fence_run(std::string_view line, std::string_view& fence) {
  std::size_t indent = 0;
  while (indent < line.size() && indent < 4 && line[indent] == ' ') ++indent;
  if (indent > 3 || indent >= line.size() || (line[indent] != '`' && line[indent] != '~')) return false;
  const std::size_t n = run_length(line, indent, line[indent]);
  if (n < 3) return false;
  fence = line.substr(indent, n);
  return true;
}

// Whether the code point ending just before `at` is white space (or `at` is
// the start of the line).
bool after_space(std::string_view line, std::size_t at) {
  if (at == 0) return true;
  std::size_t start = at - 1;
  while (start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
  std::size_t pos = start;
  return util::is_white_space(util::decode_utf8(line, pos));
}

// The tag after the sign at `at`, and where scanning goes on.
std::string_view tag_at(std::string_view line, std::size_t at, std::size_t& next) {
  std::size_t pos = at + 1;
  while (pos < line.size()) {
    std::size_t after = pos;
    const char32_t cp = util::decode_utf8(line, after);
    if (cp == util::kReplacement || !is_tag_char(cp)) break;
    pos = after;
  }
  next = pos;
  std::string_view tag = line.substr(at + 1, pos - at - 1);
  while (!tag.empty() && (tag.back() == '/' || tag.back() == '-' || tag.back() == '.')) tag.remove_suffix(1);
  std::size_t p = 0;
  while (p < tag.size()) {
    if (util::is_alphabetic(util::decode_utf8(tag, p))) return tag;
  }
  return {};
}

}  // namespace

std::vector<std::string> inline_tags(std::string_view body) {
  std::vector<std::string> tags;
  auto add = [&](std::string_view t) {
    if (std::find(tags.begin(), tags.end(), t) == tags.end()) tags.emplace_back(t);
  };
  std::string_view open_fence;  // empty outside a fenced block
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view line = body.substr(start, end - start);
    start = end + 1;
    std::string_view fence;
    if (!open_fence.empty()) {
      // Closed by a run of the same character at least as long.
      if (fence_run(line, fence) && fence[0] == open_fence[0] && fence.size() >= open_fence.size() &&
          util::is_blank(line.substr(line.find(fence) + fence.size()))) {
        open_fence = {};
      }
      continue;
    }
    if (fence_run(line, fence)) {
      open_fence = fence;
      continue;
    }
    if (line.find('#') == std::string_view::npos) continue;
    std::size_t i = 0;
    while (i < line.size()) {
      if (line[i] == '`') {
        // A code span ends at the next run of as many backticks; a run
        // never closed is plain text.
        const std::size_t n = run_length(line, i, '`');
        std::size_t close = i + n;
        while ((close = line.find('`', close)) != std::string_view::npos &&
               run_length(line, close, '`') != n) {
          close += run_length(line, close, '`');
        }
        i = close == std::string_view::npos ? i + n : close + n;
        continue;
      }
      if (line[i] == '#' && after_space(line, i)) {
        std::size_t next = i + 1;
        if (const auto tag = tag_at(line, i, next); !tag.empty()) add(tag);
        i = std::max(next, i + 1);
        continue;
      }
      ++i;
    }
  }
  return tags;
}

std::string tag_name(std::string_view given) {
  std::string_view t = util::trim(given);
  while (t.starts_with('#')) t.remove_prefix(1);
  return std::string(t);
}

bool tag_names(std::string_view wanted, std::string_view tag) {
  while (tag.starts_with('#')) tag.remove_prefix(1);
  if (!tag.starts_with(wanted)) return false;
  return tag.size() == wanted.size() || tag[wanted.size()] == '/';
}

}  // namespace notefile
