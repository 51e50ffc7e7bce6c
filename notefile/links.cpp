#include "notefile/links.h"

#include <re2/re2.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "util/unicode.h"

namespace notefile {

namespace {

// Double brackets around a target without brackets, bars or number signs,
// then an optional heading part and an optional alias.
const RE2& wikilink_pattern() {
  static const RE2* const pattern = [] {
    auto* re = new RE2(R"(\[\[([^\[\]|#]+)(?:#[^\[\]|]*)?(?:\|[^\[\]]*)?\]\])");
    if (!re->ok()) throw std::logic_error("wikilink pattern is a literal");
    return re;
  }();
  return *pattern;
}

bool opens_or_closes_fence(std::string_view line) { return util::trim_start(line).starts_with("```"); }

// The target running from `from` to `end`: inside a table a wikilink's bar
// is written "\\|", so a backslash just before the bar is not the target's.
std::string_view without_table_escape(std::string_view line, std::size_t from, std::size_t end) {
  if (end > from && end < line.size() && line[end] == '|' && line[end - 1] == '\\') --end;
  return line.substr(from, end - from);
}

struct LinkAt {
  std::string_view target;
  std::size_t end;  // just past the closing brackets
};

// The match of the wikilink expression that starts at `at` (where "[["
// stands), read without the automaton: each part of the expression is a
// run of the characters its class allows, ended by the one character that
// may follow it, so the only match is the one made of the longest runs.
std::optional<LinkAt> link_at(std::string_view line, std::size_t at) {
  const auto run_end = [&](std::size_t from, std::string_view stops) {
    return std::min(line.find_first_of(stops, from), line.size());
  };
  const std::size_t target_end = run_end(at + 2, "[]|#");
  if (target_end == at + 2) return std::nullopt;
  std::size_t pos = target_end;
  if (pos < line.size() && line[pos] == '#') pos = run_end(pos + 1, "[]|");
  if (pos < line.size() && line[pos] == '|') pos = run_end(pos + 1, "[]");
  if (line.substr(pos, 2) != "]]") return std::nullopt;
  return LinkAt{without_table_escape(line, at + 2, target_end), pos + 2};
}

}  // namespace

std::vector<std::string> wikilinks(std::string_view body) {
  std::vector<std::string> names;
  for (auto& target : wikilink_targets(body)) names.push_back(std::move(target.name));
  return names;
}

std::vector<WikilinkTarget> wikilink_targets(std::string_view body) {
  const RE2& re = wikilink_pattern();
  std::vector<WikilinkTarget> out;
  // Repeats are found by a scan while the targets are few, by a set after.
  constexpr std::size_t kScanned = 64;
  std::unordered_set<std::string> seen;
  const auto first_time = [&](const std::string& key) {
    if (out.size() < kScanned) {
      return std::none_of(out.begin(), out.end(), [&](const WikilinkTarget& t) { return t.key == key; });
    }
    if (seen.empty()) {
      for (const WikilinkTarget& t : out) seen.insert(t.key);
    }
    return seen.insert(key).second;
  };
  bool in_fence = false;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view line = body.substr(start, end - start);
    start = end + 1;
    if (opens_or_closes_fence(line)) {
      in_fence = !in_fence;
      continue;
    }
    if (in_fence) continue;
    if (line.find("[[") == std::string_view::npos) continue;
    auto add = [&](std::string_view target) {
      const std::string_view trimmed = util::trim(target);
      if (trimmed.empty()) return;
      std::string key = normalize_link_name(trimmed);
      if (first_time(key)) out.push_back({std::string(trimmed), std::move(key)});
    };
    if (util::valid_utf8(line)) {
      // The expression read by hand: in UTF-8 its delimiters, all ASCII,
      // never occur inside another character.
      for (std::size_t pos = line.find("[["); pos != std::string_view::npos;) {
        if (const auto link = link_at(line, pos)) {
          add(link->target);
          pos = line.find("[[", link->end);
        } else {
          pos = line.find("[[", pos + 1);
        }
      }
      continue;
    }
    const re2::StringPiece input(line.data(), line.size());
    re2::StringPiece whole;
    std::size_t pos = 0;
    // Only the span of each match is asked for, which the automaton finds
    // without tracking the group: the target is what follows the opening
    // brackets up to the first "#", "|" or "]", none of which it may hold.
    while (pos < line.size() && re.Match(input, pos, line.size(), RE2::UNANCHORED, &whole, 1)) {
      const std::string_view match(whole.data(), whole.size());
      pos = static_cast<std::size_t>(whole.data() - line.data()) + match.size();
      const std::size_t from = static_cast<std::size_t>(whole.data() - line.data()) + 2;
      add(without_table_escape(line, from, from + match.find_first_of("#|]", 2) - 2));
    }
  }
  return out;
}

namespace {

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// ASCII text needs no Unicode tables: its lower case is A-Z shifted, and
// its white space is tab to carriage return and the space.
void ascii_link_key(std::string_view name, std::string& out) {
  out.clear();
  bool pending_space = false;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c == '-' || c == ' ' || (c >= '\t' && c <= '\r')) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out += c;
  }
}

// Whether the ASCII name's link key is `key`, decided while reading the
// name (most names differ from the key within their first letters).
bool ascii_key_equals(std::string_view name, std::string_view key) {
  std::size_t k = 0;
  bool pending_space = false;
  bool any = false;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c == '-' || c == ' ' || (c >= '\t' && c <= '\r')) {
      pending_space = any;
      continue;
    }
    if (pending_space) {
      if (k >= key.size() || key[k] != ' ') return false;
      ++k;
    }
    pending_space = false;
    any = true;
    if (k >= key.size() || key[k] != c) return false;
    ++k;
  }
  return k == key.size();
}

// The link key of a name into `out`, reusing its storage.
void link_key_into(std::string_view name, std::string& out) {
  if (is_ascii(name)) {
    ascii_link_key(name, out);
  } else {
    out = normalize_link_name(name);
  }
}

// The file stem of a path, without copying it when it is valid UTF-8.
std::string_view stem_view(std::string_view rel_path, std::string& storage) {
  while (!rel_path.empty() && rel_path.back() == '/') rel_path.remove_suffix(1);
  const std::size_t slash = rel_path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? rel_path : rel_path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
  if (util::valid_utf8(stem)) return stem;
  storage = util::to_valid_utf8(stem);
  return storage;
}

}  // namespace

std::string normalize_link_name(std::string_view name) {
  if (is_ascii(name)) {
    std::string out;
    out.reserve(name.size());
    ascii_link_key(name, out);
    return out;
  }
  std::string lower = util::to_lower(name);
  for (char& c : lower) {
    if (c == '-') c = ' ';
  }
  std::string out;
  std::string_view text = lower;
  std::size_t pos = 0;
  bool pending_space = false;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t cp = util::decode_utf8(text, pos);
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
  std::string storage;
  const std::string_view stem = stem_view(rel_path, storage);
  if (stem.empty()) return std::nullopt;
  return std::string(stem);
}

bool link_key_is(std::string_view name, std::string_view key) {
  if (is_ascii(name)) return ascii_key_equals(name, key);
  return normalize_link_name(name) == key;
}

bool stem_key_is(std::string_view rel_path, std::string_view key) {
  std::string storage;
  return link_key_is(stem_view(rel_path, storage), key);
}

std::vector<std::string> note_link_keys(std::string_view path, std::string_view title) {
  std::vector<std::string> keys(1);
  link_key_into(title, keys[0]);
  std::string storage, stem_key;
  link_key_into(stem_view(path, storage), stem_key);
  if (stem_key != keys[0]) keys.push_back(std::move(stem_key));
  return keys;
}

void Resolver::offer_scratch(std::string_view path) {
  if (restricted_ && !wanted_.contains(scratch_)) return;
  auto [it, inserted] = by_key_.try_emplace(scratch_, path);
  if (!inserted && it->second > path) it->second = path;
}

void Resolver::offer_name(std::string_view name, std::string_view path) {
  // With few wanted keys, an ASCII name is compared with each of them
  // instead of having its key built.
  if (restricted_ && wanted_.size() <= 8 && is_ascii(name)) {
    for (const std::string& key : wanted_) {
      if (ascii_key_equals(name, key)) {
        scratch_ = key;
        offer_scratch(path);
        return;
      }
    }
    return;
  }
  link_key_into(name, scratch_);
  offer_scratch(path);
}

void Resolver::add(std::string_view path, std::string_view title) {
  offer_name(title, path);
  // A path without a stem offers the empty key.
  std::string storage;
  offer_name(stem_view(path, storage), path);
}

Resolver Resolver::for_keys(std::unordered_set<std::string> keys) {
  Resolver r;
  r.restricted_ = true;
  r.wanted_ = std::move(keys);
  return r;
}

bool Resolver::wants(const std::string& key) const { return !restricted_ || wanted_.contains(key); }

void Resolver::want(std::string key) {
  if (restricted_) wanted_.insert(std::move(key));
}

std::string Resolver::resolve(std::string_view name) const { return resolve_key(normalize_link_name(name)); }

std::string Resolver::resolve_key(const std::string& key) const {
  auto it = by_key_.find(key);
  return it == by_key_.end() ? std::string() : it->second;
}

}  // namespace notefile
