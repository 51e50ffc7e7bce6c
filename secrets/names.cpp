#include "secrets/names.h"

#include "secrets/redact.h"

namespace secrets {

namespace {

constexpr std::string_view kOpen = "<<SECRET:";
constexpr std::string_view kClose = ">>";
// How long an extension may be to be kept apart from the name before it.
constexpr std::size_t kMaxExtension = 10;

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Where the name's extension begins (its full stop), or the name's size.
std::size_t extension_at(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 > kMaxExtension ||
      dot + 1 == name.size())
    return name.size();
  for (std::size_t i = dot + 1; i < name.size(); ++i) {
    if (!ascii_alnum(name[i])) return name.size();
  }
  return dot;
}

// The redacted text with each placeholder replaced by the neutral word.
std::string neutralised(std::string_view text) {
  const std::string redacted = SecretRedactor().redact(text).text;
  std::string out;
  out.reserve(redacted.size());
  std::size_t pos = 0;
  for (std::size_t open = redacted.find(kOpen); open != std::string::npos; open = redacted.find(kOpen, pos)) {
    const std::size_t close = redacted.find(kClose, open + kOpen.size());
    if (close == std::string::npos) break;
    out.append(redacted, pos, open - pos);
    out += kNeutralWord;
    pos = close + kClose.size();
  }
  out.append(redacted, pos);
  return out;
}

}  // namespace

bool holds_key(std::string_view name) {
  if (name.find(kOpen) != std::string_view::npos) return true;
  return !SecretRedactor().redact(name).hits.empty();
}

std::vector<bool> hold_keys(const std::vector<std::string_view>& names) {
  // Between two names stands "<" alone on a line: no key, assignment or
  // disguise reaches across it (a "<" ends every look for markup, and is
  // no character of a key), so a match in the joined text that no name
  // holds alone can only add a hit, never hide one.
  constexpr std::string_view kBetween = "\n<\n";
  std::vector<bool> out(names.size(), false);
  std::string joined;
  std::size_t size = 0;
  for (const auto name : names) size += name.size() + kBetween.size();
  joined.reserve(size);
  bool placeholder = false;
  for (const auto name : names) {
    placeholder = placeholder || name.find(kOpen) != std::string_view::npos;
    joined += name;
    joined += kBetween;
  }
  if (!placeholder && SecretRedactor().redact(joined).hits.empty()) return out;
  for (std::size_t i = 0; i < names.size(); ++i) out[i] = holds_key(names[i]);
  return out;
}

std::string neutral_name(std::string_view name) {
  if (!holds_key(name)) return std::string(name);
  const std::size_t ext = extension_at(name);
  std::string out = neutralised(name.substr(0, ext));
  out += name.substr(ext);
  // The extension may complete a key with what stands before it; the word
  // put in a key's place may do the same with its neighbours.
  for (int round = 0; round < 3 && holds_key(out); ++round) out = neutralised(out);
  if (holds_key(out)) out = std::string(kNeutralWord) + std::string(name.substr(ext));
  return out;
}

std::string shown(std::string_view text) { return SecretRedactor().redact(text).text; }

}  // namespace secrets
