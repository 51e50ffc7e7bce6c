/*
 * Prepares link targets for Markdown. scheme_of reads a leading scheme the way browsers do, and
 * safe_scheme allows only a few schemes. resolve_url makes a relative target absolute against an
 * http or https base, using normalise_path for dot segments. markdown_target makes the result
 * readable and unable to end the surrounding link syntax.
 */
#include "clip/link_target.h"

#include <cctype>

#include "util/unicode.h"

namespace clip {

namespace {

// The value of one hex digit in either case, or -1 for any other character.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The scheme (lower-cased) when the text starts with one.
std::optional<std::string> scheme_of(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  text.remove_prefix(i);
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  std::string scheme;
  for (char c : text) {
    if (c == ':') return scheme;
    // Browsers drop tabs and line breaks inside a scheme ("java\tscript:").
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // Text without a colon has no scheme.
  return std::nullopt;
}

// Removes "." and ".." segments from an absolute path.
std::string normalise_path(std::string_view path) {
  std::string out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    const bool last = end == std::string_view::npos;
    if (last) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    // ".." drops the last segment already written; at the root out is empty and stays so, so
    // "/../a" gives "/a". A final ".." or "." leaves a trailing slash: "/a/b/.." gives "/a/".
    if (segment == "..") {
      const std::size_t cut = out.rfind('/');
      out.resize(cut == std::string::npos ? 0 : cut);
      if (last) out += '/';
    } else if (segment == ".") {
      if (last) out += '/';
    } else if (start > 0 || !segment.empty()) {
      if (start > 0) out += '/';
      out += segment;
    }
    if (last) break;
    start = end + 1;
  }
  // A path without a leading slash gets one ("a/b" gives "/a/b"), and an empty path gives "/".
  if (out.empty() || out[0] != '/') out.insert(0, "/");
  return out;
}

}  // namespace

bool safe_scheme(std::string_view target) {
  const auto scheme = scheme_of(target);
  // A target with no scheme counts as relative and passes; the scheme is compared lower-cased, so
  // "HTTPS:" passes too.
  return !scheme || *scheme == "http" || *scheme == "https" || *scheme == "mailto";
}

std::string resolve_url(std::string_view target, std::string_view base) {
  const auto base_scheme = scheme_of(base);
  // Only an http or https base is used, and a target with a scheme of its own is returned as
  // written.
  if (!base_scheme || (*base_scheme != "http" && *base_scheme != "https") || scheme_of(target)) {
    return std::string(target);
  }
  const std::size_t authority = base.find("//");
  if (authority == std::string_view::npos) return std::string(target);
  std::size_t path_at = base.find_first_of("/?#", authority + 2);
  if (path_at == std::string_view::npos) path_at = base.size();
  const std::string_view origin = base.substr(0, path_at);
  // A scheme-relative target takes the base's lower-cased scheme.
  if (target.starts_with("//")) return *base_scheme + ":" + std::string(target);
  if (target.empty()) return std::string(base);
  // A fragment replaces the base's fragment and keeps the base's query.
  if (target.front() == '#') {
    return std::string(base.substr(0, std::min(base.find('#'), base.size()))) + std::string(target);
  }
  const std::size_t query_at = std::min(base.find_first_of("?#", path_at), base.size());
  std::string_view base_path = base.substr(path_at, query_at - path_at);
  if (base_path.empty()) base_path = "/";
  if (target.front() == '?') return std::string(origin) + std::string(base_path) + std::string(target);
  std::size_t suffix = target.find_first_of("?#");
  if (suffix == std::string_view::npos) suffix = target.size();
  std::string path;
  if (target.front() == '/') {
    path = std::string(target.substr(0, suffix));
  } else {
    path = std::string(base_path.substr(0, base_path.rfind('/') + 1)) + std::string(target.substr(0, suffix));
  }
  return std::string(origin) + normalise_path(path) + std::string(target.substr(suffix));
}

std::string markdown_target(std::string_view target) {
  std::string decoded;
  decoded.reserve(target.size());
  bool usable = true;
  for (std::size_t i = 0; i < target.size(); ++i) {
    // Only a "%" followed by two hex digits is decoded; a decoded byte below 0x20, or 0x7F, marks
    // the decoded text unusable.
    if (target[i] == '%' && i + 2 < target.size() && hex(target[i + 1]) >= 0 && hex(target[i + 2]) >= 0) {
      const auto b = static_cast<unsigned char>(hex(target[i + 1]) * 16 + hex(target[i + 2]));
      if (b < 0x20 || b == 0x7F) usable = false;
      decoded += static_cast<char>(b);
      i += 2;
    } else {
      decoded += target[i];
    }
  }
  // The decoded text is used only when it has no control byte and is valid UTF-8; otherwise the
  // target is kept as given, so a lone "%E9" stays "%E9".
  const std::string_view text = usable && util::valid_utf8(decoded) ? std::string_view(decoded) : target;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Controls, blanks, parentheses and angle brackets are written as %XX in upper-case hex:
    // "a%20b(c)" decodes to "a b(c)" and comes out as "a%20b%28c%29".
    if (b < 0x20 || b == 0x7F || c == ' ' || c == '(' || c == ')' || c == '<' || c == '>') {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace clip
