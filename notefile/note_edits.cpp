#include "notefile/note_edits.h"

#include <algorithm>
#include <cctype>

#include "notefile/note_format.h"
#include "util/unicode.h"

namespace notefile {

namespace {

constexpr auto npos = std::string_view::npos;

// The text's lines, each with its line feed (the last may have none).
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t eol = text.find('\n', pos);
    const std::size_t next = eol == npos ? text.size() : eol + 1;
    lines.push_back(text.substr(pos, next - pos));
    pos = next;
  }
  return lines;
}

std::string_view without_eol(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

bool is_rule(std::string_view line) { return util::trim(without_eol(line)) == "---"; }

// Where the header block ends (just past its closing rule's line) and
// where that rule's line starts; none without a complete block.
struct Header {
  std::size_t close = 0;  // the closing rule's line
  std::size_t end = 0;  // past it
};
std::optional<Header> header_of(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.empty() || !is_rule(lines[0])) return std::nullopt;
  std::size_t pos = lines[0].size();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (is_rule(lines[i])) return Header{pos, pos + lines[i].size()};
    pos += lines[i].size();
  }
  return std::nullopt;
}

// The text up to and with the header block, and the body without the
// blank lines before it.
std::pair<std::string_view, std::string_view> parts(std::string_view text) {
  const auto h = header_of(text);
  const std::size_t end = h ? h->end : 0;
  std::string_view body = text.substr(end);
  if (h) {
    while (!body.empty()) {
      const std::size_t eol = body.find('\n');
      if (eol == npos || !util::trim(body.substr(0, eol)).empty()) break;
      body.remove_prefix(eol + 1);
    }
  }
  return {text.substr(0, end), body};
}

// The text ending with exactly one line feed (an empty text stays empty).
std::string one_eol(std::string_view text) {
  text = without_eol(text);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text.empty() ? std::string() : std::string(text) + "\n";
}

std::string trailing_trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

std::string joined(std::string_view head, std::string_view body) {
  if (head.empty()) return std::string(body);
  std::string out(head);
  if (!out.ends_with('\n')) out += '\n';
  out += '\n';
  out += body;
  return out;
}

// An ATX heading's level and text (closing #s dropped), or none.
std::optional<std::pair<int, std::string>> heading_of(std::string_view line) {
  line = without_eol(line);
  std::size_t i = 0;
  while (i < line.size() && i < 3 && line[i] == ' ') ++i;
  std::size_t level = 0;
  while (i + level < line.size() && line[i + level] == '#') ++level;
  if (level == 0 || level > 6) return std::nullopt;
  std::string_view rest = line.substr(i + level);
  if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') return std::nullopt;
  rest = util::trim(rest);
  // A closing sequence of #s, after a space, is not part of the text.
  std::size_t hashes = 0;
  while (hashes < rest.size() && rest[rest.size() - 1 - hashes] == '#') ++hashes;
  if (hashes == rest.size()) {
    rest = {};
  } else if (hashes > 0 &&
             (rest[rest.size() - 1 - hashes] == ' ' || rest[rest.size() - 1 - hashes] == '\t')) {
    rest = util::trim(rest.substr(0, rest.size() - hashes));
  }
  return std::pair{static_cast<int>(level), std::string(rest)};
}

// A fence's opening or closing line: its character and length.
std::optional<std::pair<char, std::size_t>> fence_of(std::string_view line) {
  line = without_eol(line);
  std::size_t i = 0;
  while (i < line.size() && i < 3 && line[i] == ' ') ++i;
  if (i >= line.size() || (line[i] != '`' && line[i] != '~')) return std::nullopt;
  const char c = line[i];
  std::size_t n = 0;
  while (i + n < line.size() && line[i + n] == c) ++n;
  if (n < 3) return std::nullopt;
  return std::pair{c, n};
}

std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The key of a header line that starts a field, lowercased; none for a
// comment, a list item, an indented or a blank line.
std::optional<std::string> field_key(std::string_view line) {
  line = without_eol(line);
  if (line.empty() || line.front() == ' ' || line.front() == '\t' || line.front() == '#' ||
      line.front() == '-') {
    return std::nullopt;
  }
  const std::size_t colon = line.find(':');
  if (colon == npos) return std::nullopt;
  return lowered(util::trim(line.substr(0, colon)));
}

// A line that belongs to the field above it: indented, or a list item.
bool continues_field(std::string_view line) {
  const std::string_view l = without_eol(line);
  return !l.empty() && (l.front() == ' ' || l.front() == '\t' || l == "-" || l.starts_with("- "));
}

// The header line `key: value`, written as a composed note writes it.
std::string field_line(const std::string& key, const std::string& value) {
  if (value.empty()) return key + ": \"\"\n";
  const std::string composed = compose_note({{key, value}}, "");
  // "---\n" + line + "---\n\n"
  return composed.substr(4, composed.size() - 4 - 5);
}

}  // namespace

std::string with_body(std::string_view text, std::string_view body) {
  return joined(parts(text).first, one_eol(body));
}

std::string with_appended(std::string_view text, std::string_view added) {
  const auto [head, body] = parts(text);
  const std::string kept = trailing_trimmed(body);
  if (util::trim(kept).empty()) return joined(head, one_eol(added));
  return joined(head, kept + "\n\n" + one_eol(added));
}

std::string with_prepended(std::string_view text, std::string_view added) {
  const auto [head, body] = parts(text);
  if (util::trim(body).empty()) return joined(head, one_eol(added));
  return joined(head, one_eol(added) + "\n" + std::string(body));
}

std::expected<std::string, std::string> with_section(std::string_view text, std::string_view heading,
                                                     std::string_view content) {
  std::string wanted(util::trim(heading));
  int wanted_level = 0;
  if (auto given = heading_of(wanted)) {
    wanted_level = given->first;
    wanted = std::move(given->second);
  }
  const auto h = header_of(text);
  const auto lines = lines_of(text);
  std::size_t first = 0;  // the first line after the header block
  for (std::size_t pos = 0; first < lines.size() && h && pos < h->end; ++first) pos += lines[first].size();

  struct Found {
    std::size_t line;
    int level;
  };
  std::vector<Found> found;
  std::vector<std::pair<std::size_t, int>> headings;  // every heading outside fences
  char fence = 0;  // the open fence's character, 0 outside one
  std::size_t fence_length = 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (const auto f = fence_of(lines[i])) {
      if (fence == 0) {
        fence = f->first;
        fence_length = f->second;
      } else if (f->first == fence && f->second >= fence_length) {
        fence = 0;
      }
      continue;
    }
    if (fence != 0) continue;
    const auto hd = heading_of(lines[i]);
    if (!hd) continue;
    headings.emplace_back(i, hd->first);
    if (hd->second == wanted && (wanted_level == 0 || hd->first == wanted_level))
      found.push_back({i, hd->first});
  }
  const std::string shown = "\"" + std::string(util::trim(heading)) + "\"";
  if (found.empty()) return std::unexpected("no heading " + shown + " in the note");
  if (found.size() > 1) {
    return std::unexpected(std::to_string(found.size()) + " headings answer to " + shown +
                           "; name one with its level (## " + wanted + ") or replace the body");
  }
  std::size_t end = lines.size();
  for (const auto& [line, level] : headings) {
    if (line > found[0].line && level <= found[0].level) {
      end = line;
      break;
    }
  }
  std::string out;
  for (std::size_t i = 0; i <= found[0].line; ++i) out += lines[i];
  if (!out.ends_with('\n')) out += '\n';
  const std::string body = one_eol(content);
  if (!body.empty()) out += "\n" + body;
  if (end < lines.size()) {
    out += '\n';
    for (std::size_t i = end; i < lines.size(); ++i) out += lines[i];
  }
  return out;
}

std::string with_fields(std::string_view text, const std::vector<FieldChange>& changes) {
  const auto h = header_of(text);
  if (!h) {
    std::string header;
    for (const auto& [key, value] : changes) {
      if (value) header += field_line(key, *value);
    }
    if (header.empty()) return std::string(text);
    return joined("---\n" + header + "---\n", text);
  }
  // The field lines between the rules, each tagged with the field it belongs to.
  const auto lines = lines_of(text.substr(0, h->close));
  std::vector<std::optional<std::string>> owner(lines.size());
  std::optional<std::string> current;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (auto key = field_key(lines[i])) {
      current = std::move(key);
    } else if (!continues_field(lines[i])) {
      current.reset();
    }
    owner[i] = current;
  }
  std::vector<std::string> out(lines.begin(), lines.end());
  std::string added;
  for (const auto& [key, value] : changes) {
    const std::string k = lowered(util::trim(key));
    bool placed = false;
    for (std::size_t i = 1; i < out.size(); ++i) {
      if (owner[i] != k) continue;
      // The first line of the field's first occurrence takes the new value;
      // every other line of the field goes.
      out[i] = value && !placed ? field_line(std::string(util::trim(key)), *value) : std::string();
      placed = placed || value.has_value();
      owner[i].reset();
    }
    if (value && !placed) added += field_line(std::string(util::trim(key)), *value);
  }
  std::string result;
  for (const auto& l : out) result += l;
  if (!result.ends_with('\n')) result += '\n';
  result += added;
  result += text.substr(h->close);
  return result;
}

}  // namespace notefile
