/*
 * Finds relative Markdown link destinations, [text](dest), in a note body and lists the note paths
 * a destination may name. markdown_link_targets scans line by line outside ``` fences and reads
 * each destination with destination_at. It drops fragments, URIs and absolute paths, then
 * percent-decodes, trims and dedupes in first-appearance order. link_path_candidates expands a
 * name against the source note's directory and the vault root, with and without ".md".
 */
#include "notefile/markdown_links.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "util/unicode.h"

namespace notefile {

namespace {

// Returns -1 for a character that is not a hex digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The destination of the link whose "](" stands at `at`, and the position
// just past its closing parenthesis: <dest>, or dest without spaces or
// parentheses, optionally followed by a "title".
std::pair<std::string_view, std::size_t> destination_at(std::string_view line, std::size_t at) {
  const std::size_t d = at + 2;
  if (d < line.size() && line[d] == '<') {
    const auto gt = line.find('>', d);
    // The angle form needs ")" right after ">".
    if (gt != std::string_view::npos && gt + 1 < line.size() && line[gt + 1] == ')')
      return {line.substr(d + 1, gt - d - 1), gt + 2};
    return {{}, std::string_view::npos};
  }
  std::size_t e = d;
  while (e < line.size() && line[e] != ')' && line[e] != ' ' && line[e] != '(') ++e;
  std::size_t close = e;
  // A space ends a plain destination; the rest up to the next ")" is taken as a title. Example:
  // `](a.md "T")` gives "a.md" and the position past the ")".
  if (close < line.size() && line[close] == ' ') close = line.find(')', close);  // a "title"
  if (close == std::string_view::npos || close >= line.size() || line[close] != ')')
    return {{}, std::string_view::npos};
  return {line.substr(d, e - d), close + 1};
}

}  // namespace

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both hex digits must be present: a trailing "%4" or "%zz" is copied as is. Decoded bytes are
    // not checked as UTF-8.
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A scheme is one or more letters, digits, "+", "-" or "." before the first colon, so "https:x"
// counts and ":x" does not.
bool has_uri_scheme(std::string_view dest) {
  const auto colon = dest.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = dest[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::vector<std::string> markdown_link_targets(std::string_view body) {
  std::vector<std::string> out;
  bool in_fence = false;
  std::size_t start = 0;
  // Using <= reads a last line without a newline; start becomes size+1 after it, ending the loop.
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view line = body.substr(start, end - start);
    start = end + 1;
    // Leading white space is skipped, so indented fence lines also toggle.
    if (util::trim_start(line).starts_with("```")) {
      in_fence = !in_fence;
      continue;
    }
    if (in_fence) continue;
    for (std::size_t at = line.find("]("); at != std::string_view::npos; at = line.find("](", at + 2)) {
      // The link text opens with a "[" that is not part of a wikilink.
      const std::size_t open = line.rfind('[', at);
      if (open == std::string_view::npos ||
          line.substr(open + 1, at - open - 1).find(']') != std::string_view::npos ||
          (open > 0 && line[open - 1] == '[')) {
        continue;
      }
      const auto [dest, after] = destination_at(line, at);
      if (after == std::string_view::npos) continue;
      std::string_view path = dest.substr(0, dest.find('#'));
      // A fragment-only destination such as "#sec" leaves an empty path and is skipped.
      if (path.empty() || has_uri_scheme(dest) || path.starts_with('/')) continue;
      std::string target(util::trim(percent_decode(path)));
      if (!target.empty() && std::find(out.begin(), out.end(), target) == out.end())
        out.push_back(std::move(target));
      // The loop adds 2, so the next search starts just past the closing parenthesis.
      at = after - 2;
    }
  }
  return out;
}

}  // namespace notefile

namespace notefile {

// Matches ".md" in any case via the 0x20 bit and needs at least one character before it, so ".md"
// alone is false.
bool names_markdown_file(std::string_view name) {
  return name.size() > 3 && name[name.size() - 3] == '.' && (name[name.size() - 2] | 0x20) == 'm' &&
         (name[name.size() - 1] | 0x20) == 'd';
}

// Candidates come from the source directory first, then the vault root, each as given and with
// ".md" added. Example: source "Wiki/Concepts/a.md", name "b" gives "Wiki/Concepts/b",
// "Wiki/Concepts/b.md", "b", "b.md".
std::vector<std::string> link_path_candidates(std::string_view src_path, std::string_view name) {
  std::vector<std::string> out;
  if (name.empty() || name.starts_with('/')) return out;
  const std::size_t slash = src_path.rfind('/');
  const std::string_view dir =
      slash == std::string_view::npos ? std::string_view() : src_path.substr(0, slash);
  std::vector<std::string> names{std::string(name)};
  if (!names_markdown_file(name)) names.push_back(std::string(name) + ".md");
  for (const std::string_view base : {dir, std::string_view()}) {
    for (const std::string& n : names) {
      const std::string p = (std::filesystem::path(base) / n).lexically_normal().generic_string();
      // After normalization, paths climbing above the vault, empty ones and those ending in "/"
      // are dropped; for a source at the root both bases give the same paths, and the dedupe keeps
      // one.
      if (p.empty() || p == "." || p.starts_with("../") || p == ".." || p.ends_with('/')) continue;
      if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
  }
  return out;
}

}  // namespace notefile
