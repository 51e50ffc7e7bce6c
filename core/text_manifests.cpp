// The manifest readers that scan raw text rather than parse it:
// Package.swift, go.mod, build.zig.zon and Xcode project files.
#include <algorithm>

#include "core/manifests.h"
#include "util/unicode.h"

namespace core {

namespace {

constexpr std::size_t kWindow = 240;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// At most kWindow bytes of `text` from `from`, ending on a character boundary.
std::string_view window_after(std::string_view text, std::size_t from) {
  std::size_t end = std::min(text.size(), from + kWindow);
  while (end > from && end < text.size() && is_continuation_byte(text[end])) --end;
  return text.substr(from, end - from);
}

// The text between the first two double quotes after the first `key` in
// `segment`, when all three lie inside it.
std::optional<std::string_view> quoted_after(std::string_view segment, std::string_view key) {
  const std::size_t k = segment.find(key);
  if (k == std::string_view::npos) return std::nullopt;
  const std::size_t open = segment.find('"', k + key.size());
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = segment.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return segment.substr(open + 1, close - open - 1);
}

}  // namespace

DepList quoted_values(std::string_view text, std::string_view anchor, std::string_view key) {
  if (anchor.empty()) return {};
  UniqueValues out;
  for (std::size_t at = text.find(anchor); at != std::string_view::npos;
       at = text.find(anchor, at + anchor.size())) {
    const auto value = quoted_after(window_after(text, at + anchor.size()), key);
    if (value && !value->empty()) out.add(std::string(*value));
  }
  return std::move(out).take();
}

namespace {

// The next occurrence of a needle at or after a position, for positions
// that never decrease: each byte of the text is searched at most once.
class ForwardFinder {
 public:
  ForwardFinder(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}

  std::size_t at_or_after(std::size_t from) {
    if (!searched_ || (found_ != std::string_view::npos && found_ < from)) {
      found_ = text_.find(needle_, from);
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  std::string_view needle_;
  std::size_t found_ = std::string_view::npos;
  bool searched_ = false;
};

}  // namespace

DepList swift_path_deps(std::string_view text) {
  constexpr std::string_view kAnchor = ".package(";
  constexpr std::string_view kKey = "path:";
  // Calls share their tails when a ")" is missing, so the markers are found
  // with forward-only searches to keep the scan linear.
  ForwardFinder close_paren(text, ")");
  ForwardFinder key(text, kKey);
  ForwardFinder open_quote(text, "\"");
  ForwardFinder close_quote(text, "\"");
  UniqueValues out;
  for (std::size_t at = text.find(kAnchor); at != std::string_view::npos;
       at = text.find(kAnchor, at + kAnchor.size())) {
    const std::size_t start = at + kAnchor.size();
    const std::size_t paren = close_paren.at_or_after(start);
    const std::size_t end = paren == std::string_view::npos ? text.size() : paren;
    const std::size_t k = key.at_or_after(start);
    if (k == std::string_view::npos || k + kKey.size() > end) continue;
    const std::size_t open = open_quote.at_or_after(k + kKey.size());
    if (open == std::string_view::npos || open >= end) continue;
    const std::size_t close = close_quote.at_or_after(open + 1);
    if (close == std::string_view::npos || close >= end) continue;
    out.add(std::string(text.substr(open + 1, close - open - 1)));
  }
  return std::move(out).take();
}

DepList swift_url_deps(std::string_view text) { return quoted_values(text, ".package(", "url:"); }

DepList zig_path_deps(std::string_view text) { return quoted_values(text, ".path", "="); }

DepList xcode_git_packages(std::string_view text) { return quoted_values(text, "repositoryURL", "="); }

DepList xcode_local_packages(std::string_view text) {
  constexpr std::string_view kMarker = "XCLocalSwiftPackageReference \"";
  UniqueValues out;
  for (std::size_t at = text.find(kMarker); at != std::string_view::npos;
       at = text.find(kMarker, at + kMarker.size())) {
    const std::size_t start = at + kMarker.size();
    const std::size_t close = text.find('"', start);
    if (close == std::string_view::npos) break;
    out.add(std::string(text.substr(start, close - start)));
  }
  return std::move(out).take();
}

namespace {

// The first white-space-separated word of `text`.
std::string_view first_word(std::string_view text) {
  text = util::trim_start(text);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t before = pos;
    if (util::is_white_space(util::decode_utf8(text, pos))) return text.substr(0, before);
  }
  return text;
}

}  // namespace

DepList go_replace_deps(std::string_view text) {
  constexpr std::string_view kDirective = "replace ";
  constexpr std::string_view kArrow = "=>";
  UniqueValues out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = util::trim(line);
    if (!line.starts_with(kDirective)) continue;
    const std::string_view rest = line.substr(kDirective.size());
    const std::size_t arrow = rest.find(kArrow);
    if (arrow == std::string_view::npos) continue;
    std::string_view piece = rest.substr(arrow + kArrow.size());
    piece = piece.substr(0, piece.find(kArrow));
    const std::string_view word = first_word(piece);
    if (word.starts_with('.')) out.add(std::string(word));
  }
  return std::move(out).take();
}

}  // namespace core
