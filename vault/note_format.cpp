/*
 * Writes and reads the note text format. compose_note folds the line breaks in each field value
 * and lets append_field quote the values that needs_quoting flags. split_frontmatter cuts the text
 * into lines and takes the header from between a leading `---` line and the next one. It parses
 * plain "key: value" lines, block lists of "- item" lines and inline bracket lists. unquote undoes
 * the quoting that append_field adds, so a field value without line breaks reads back as it was
 * written.
 */
#include "vault/note_format.h"

#include <optional>

#include "util/unicode.h"

namespace vault {

namespace {

// The reader trims values and treats a leading quote or bracket as quoting or an inline list, so
// such values are quoted. Values with leading or trailing spaces, or containing ": ", are quoted
// too. An empty value is never quoted, and compose_note skips empty values anyway.
bool needs_quoting(std::string_view value) {
  if (value.empty()) return false;
  const char first = value.front();
  if (first == ' ' || first == '"' || first == '[' || value.back() == ' ') return true;
  return value.find(": ") != std::string_view::npos;
}

void append_field(std::string& out, const std::string& key, std::string_view value) {
  out += key;
  out += ": ";
  if (!needs_quoting(value)) {
    out += value;
    return;
  }
  out += '"';
  // Only double quotes are escaped and backslashes are copied as they are. For example, the value
  // `"x"` is written as `"\"x\""`, and unquote turns each backslash-double-quote back into a
  // double quote.
  for (const char c : value) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

// Always returns at least one piece: "" gives {""} and "a\n" gives {"a", ""}. split_frontmatter
// reads lines[0] without a size check because of this.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out;
}

// "[a, 'b', ]" -> "a, b": pieces split at commas, trimmed, unquoted, empties dropped.
std::string inline_list(std::string_view inside) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = inside.find(',', start);
    const std::string_view piece =
        inside.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Trimming before unquoting lets quotes that follow spaces, as in "[a, 'b']", be recognised.
    std::string item = unquote(util::trim(piece));
    if (!item.empty()) items.push_back(std::move(item));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return join(items);
}

bool is_marker(std::string_view line) { return util::trim(line) == "---"; }

}  // namespace

std::string compose_note(const Fields& fields, std::string_view body) {
  std::string out = "---\n";
  for (const auto& [key, value] : fields) {
    if (value.empty()) continue;
    // A line break in a value would let its rest read back as a field of
    // its own; each one (CR, LF or CRLF) becomes a space.
    std::string folded;
    folded.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\r' || value[i] == '\n') {
        // A CR followed by an LF counts as one break, so "a\r\nb" becomes "a b" rather than "a
        // b".
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
        folded += ' ';
      } else {
        folded += value[i];
      }
    }
    append_field(out, key, folded);
    out += '\n';
  }
  out += "---\n\n";
  out += body;
  return out;
}

std::string unquote(std::string_view text) {
  // Text shorter than two characters cannot hold a pair of quotes. It comes back unchanged, as
  // does text whose first and last characters are not the same quote. The backslash escape is
  // undone inside single quotes as well.
  if (text.size() < 2) return std::string(text);
  const char q = text.front();
  if ((q != '"' && q != '\'') || text.back() != q) return std::string(text);
  const std::string_view inner = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '"') {
      out += '"';
      ++i;
    } else {
      out += inner[i];
    }
  }
  return out;
}

Frontmatter split_frontmatter(std::string_view text) {
  Frontmatter result;
  const std::vector<std::string_view> lines = split_lines(text);
  std::size_t close = 0;
  // close stays 0 when the first line is no marker or no later marker exists. 0 can then mean "no
  // header", since a closing marker is never at index 0.
  if (is_marker(lines[0])) {
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (is_marker(lines[i])) {
        close = i;
        break;
      }
    }
  }
  if (close == 0) {
    result.body = std::string(text);
    return result;
  }

  std::optional<std::string> list_key;
  std::vector<std::string> items;
  // Stores the pending block list under its key, as an empty string when it has no items. It must
  // run before every line that is not an item, and once after the loop so that a list ending the
  // header is kept.
  auto flush = [&] {
    if (list_key) result.header[*list_key] = join(items);
    list_key.reset();
    items.clear();
  };
  for (std::size_t i = 1; i < close; ++i) {
    const std::string_view line = util::trim(lines[i]);
    if (line.empty() || line.front() == '#') continue;
    // "- " lines count as items only while a key with an empty value is open. Otherwise they fall
    // through and, having no colon, are skipped.
    if (list_key && line.size() >= 2 && line[0] == '-' && line[1] == ' ') {
      items.push_back(unquote(line.substr(2)));
      continue;
    }
    flush();
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string key = util::to_lower(util::trim(line.substr(0, colon)));
    const std::string_view value = util::trim(line.substr(colon + 1));
    if (value.empty()) {
      list_key = std::move(key);
    } else if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
      result.header[std::move(key)] = inline_list(value.substr(1, value.size() - 2));
    } else {
      result.header[std::move(key)] = unquote(value);
    }
  }
  flush();

  // The body: everything after the closing marker, without the line breaks
  // that surround it.
  std::size_t start = 0;
  for (std::size_t i = 0; i <= close; ++i) start += lines[i].size() + 1;
  std::string_view body = start <= text.size() ? text.substr(start) : std::string_view{};
  while (!body.empty() && (body.front() == '\n' || body.front() == '\r')) body.remove_prefix(1);
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
  result.body = std::string(body);
  return result;
}

}  // namespace vault
