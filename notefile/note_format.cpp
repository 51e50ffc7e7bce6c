#include "notefile/note_format.h"

#include <cctype>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "notefile/yaml_scalar.h"
#include "util/unicode.h"

namespace notefile {

namespace {

// The rule the note files have always been written by: such values are
// written between double quotes. They were once written with only their
// double quotes escaped, backslashes as they stood, so that a YAML reader
// took \u0041 for A and C:\new for a line break; they are now written with
// YAML's escapes, and both forms are read back (see read_scalar).
bool needs_quoting(std::string_view value) {
  if (value.empty()) return false;
  const char first = value.front();
  if (first == ' ' || first == '"' || first == '[' || value.back() == ' ') return true;
  return value.find(": ") != std::string_view::npos;
}

void append_escaping_quotes(std::string& out, std::string_view value) {
  out += '"';
  for (const char c : value) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

void append_single_quoted(std::string& out, std::string_view value) {
  out += '\'';
  for (const char c : value) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

// A value that YAML readers would misread as plain text, quoted in a form
// that both they and split_frontmatter read back as the same text.
void append_yaml_quoted(std::string& out, std::string_view value) {
  const bool has_single = value.find('\'') != std::string_view::npos;
  const bool has_backslash = value.find('\\') != std::string_view::npos;
  if (needs_escapes(value)) {
    out += yaml_double_quoted(value);
  } else if (!has_single && value.find("\\\"") == std::string_view::npos) {
    // Read back verbatim: no quote to double, no escaped quote to undo.
    out += '\'';
    out += value;
    out += '\'';
  } else if (!has_backslash) {
    append_escaping_quotes(out, value);
  } else if (has_single) {
    append_single_quoted(out, value);
  } else {
    out += yaml_double_quoted(value);
  }
}

void append_field(std::string& out, const std::string& key, std::string_view value) {
  out += key;
  out += ": ";
  if (needs_quoting(value)) {
    out += yaml_double_quoted(value);
  } else if (yaml_misreads_plain(key, value)) {
    append_yaml_quoted(out, value);
  } else {
    out += value;
  }
}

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
    std::string item = read_scalar(util::trim(piece));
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

namespace {

// A quoted value followed by a comment: the quoted part alone.
std::string_view drop_comment_after_quotes(std::string_view value) {
  if (value.size() < 2) return value;
  const char q = value.front();
  if ((q != '"' && q != '\'') || value.back() == q) return value;
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (q == '"' && value[i] == '\\') {
      ++i;
    } else if (value[i] == q) {
      if (q == '\'' && i + 1 < value.size() && value[i + 1] == '\'') {
        ++i;
        continue;
      }
      const std::string_view rest = value.substr(i + 1);
      if (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t') && util::trim(rest).front() == '#')
        return value.substr(0, i + 1);
      return value;
    }
  }
  return value;
}

}  // namespace

namespace {

// True when every backslash in a double-quoted value begins an escape that
// compose_note writes: \\, \" , \xXX or \uXXXX. The older form, which
// left backslashes as they stood, shows itself by any other (C:\new, \d).
bool only_written_escapes(std::string_view inner) {
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\\') continue;
    if (i + 1 >= inner.size()) return false;
    const char kind = inner[++i];
    if (kind == '\\' || kind == '"') continue;
    const std::size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : 0;
    if (digits == 0) return false;
    for (std::size_t d = 1; d <= digits; ++d) {
      if (i + d >= inner.size() || !std::isxdigit(static_cast<unsigned char>(inner[i + d]))) return false;
    }
    i += digits;
  }
  return true;
}

}  // namespace

std::string read_scalar(std::string_view text) {
  text = drop_comment_after_quotes(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    const std::string_view inner = text.substr(1, text.size() - 2);
    std::string own = unquote(text);
    // A value of the shape this program quotes was written by it, with
    // YAML's escapes or, in older notes, with only its double quotes
    // escaped; anything else is a YAML double-quoted string.
    if (needs_quoting(own) && !only_written_escapes(inner)) return own;
    if (auto decoded = decode_double_quoted(inner)) return *decoded;
    return own;
  }
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    const std::string_view inner = text.substr(1, text.size() - 2);
    if (inner.find("''") != std::string_view::npos) return decode_single_quoted(inner);
  }
  return unquote(text);
}

HeaderBlock read_header(std::string_view text) {
  HeaderBlock result;
  const std::vector<std::string_view> lines = split_lines(text);
  std::size_t close = 0;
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
  result.present = true;
  result.all_fields = true;
  for (std::size_t i = 1; i < close; ++i) {
    const std::string_view raw = lines[i];
    const std::string_view line = util::trim(raw);
    if (line.empty() || line.front() == '#' || line.front() == '-' || raw.front() == ' ') continue;
    if (line.find(':') == std::string_view::npos) result.all_fields = false;
  }

  // A key met again replaces its value in place; found through a map, so a
  // header of many keys is read in linear time.
  std::unordered_map<std::string, std::size_t> at;
  auto store = [&](std::string key, std::string value) {
    if (const auto it = at.find(key); it != at.end()) {
      result.fields[it->second].second = std::move(value);
      return;
    }
    at.emplace(key, result.fields.size());
    result.fields.emplace_back(std::move(key), std::move(value));
  };
  std::optional<std::string> list_key;
  std::vector<std::string> items;
  auto flush = [&] {
    if (list_key) store(std::move(*list_key), join(items));
    list_key.reset();
    items.clear();
  };
  for (std::size_t i = 1; i < close; ++i) {
    const std::string_view line = util::trim(lines[i]);
    if (line.empty() || line.front() == '#') continue;
    if (list_key && line.size() >= 2 && line[0] == '-' && line[1] == ' ') {
      items.push_back(read_scalar(util::trim(line.substr(2))));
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
      store(std::move(key), inline_list(value.substr(1, value.size() - 2)));
    } else if (const auto block = block_header(value)) {
      // A block scalar; without any more indented line after it, the
      // header text is the value itself.
      const std::span<const std::string_view> after(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                                    lines.begin() + static_cast<std::ptrdiff_t>(close));
      std::size_t used = 0;
      std::string scalar = read_block_scalar(*block, after, lines[i].find_first_not_of(' '), used);
      if (used == 0) {
        store(std::move(key), unquote(value));
      } else {
        store(std::move(key), std::move(scalar));
        i += used;
      }
    } else {
      store(std::move(key), read_scalar(value));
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

Frontmatter split_frontmatter(std::string_view text) {
  HeaderBlock block = read_header(text);
  Frontmatter result;
  for (auto& [key, value] : block.fields) result.header[key] = std::move(value);
  result.body = std::move(block.body);
  return result;
}

}  // namespace notefile
