/*
 * Turns the bytes of another tool's note file into UTF-8 text and reads its header.
 * decode_note_bytes picks a decoding in a fixed order and hands the bytes to from_utf16 or
 * from_cp1252 when needed: a byte-order mark first, then UTF-8 validity, then an encoding named in
 * the header. read_foreign_header finds the header between lines of three dashes. It sets aside
 * indented lines under keys with empty values as folded maps and passes the other lines to
 * notefile::split_frontmatter for values. split_raw_entries then cuts the same lines into entries
 * exactly as written.
 */
#include "vault/import_text.h"

#include <cctype>
#include <set>
#include <span>

#include "notefile/inline_tags.h"
#include "util/unicode.h"

namespace vault {

namespace {

// Windows-1252 0x80..0x9F; zero marks the five unassigned bytes.
constexpr char32_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Reads two bytes per code unit, in the order `little` names, and joins a high surrogate with the
// low unit after it; e.g. D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, appended
// as UTF-8. An odd length, a lone surrogate of either kind or a zero unit fails the whole text.
std::expected<std::string, std::string> from_utf16(std::string_view bytes, bool little) {
  if (bytes.size() % 2 != 0) return std::unexpected("UTF-16 text with an odd number of bytes");
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return little ? (char32_t(b) << 8 | a) : (char32_t(a) << 8 | b);
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // Both sizes are even, so this holds exactly when no unit follows the high surrogate.
      if (i + 3 >= bytes.size()) return std::unexpected("UTF-16 text with a broken surrogate pair");
      const char32_t lo = unit(i + 2);
      if (lo < 0xDC00 || lo > 0xDFFF) return std::unexpected("UTF-16 text with a broken surrogate pair");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return std::unexpected("UTF-16 text with a broken surrogate pair");
    }
    // A zero unit counts as binary data, just as a NUL byte does in byte text.
    if (cp == 0) return std::unexpected("binary data (NUL bytes)");
    util::append_utf8(out, cp);
  }
  return out;
}

// Bytes below 0x80 are copied, 0x80..0x9F go through kCp1252High, and 0xA0..0xFF become the code
// point of the same value. Each Latin name is read with this one table, and the reserve leaves
// room for multi-byte UTF-8.
std::expected<std::string, std::string> from_cp1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else if (c < 0xA0) {
      // An unassigned byte refuses the whole text rather than being dropped.
      if (kCp1252High[c - 0x80] == 0) return std::unexpected("byte not defined in the declared encoding");
      util::append_utf8(out, kCp1252High[c - 0x80]);
    } else {
      util::append_utf8(out, c);
    }
  }
  return out;
}

// The encoding named in the first lines of a header, lower-cased; empty
// when none is named.
std::string declared_encoding(std::string_view bytes) {
  // Only the first 2048 bytes are searched, lower-cased, so `Encoding:` matches too. Keys are
  // tried in list order, so an `encoding:` anywhere wins over an earlier `charset:`.
  const std::string head = util::ascii_lower(bytes.substr(0, 2048));
  for (const std::string_view key : {"encoding:", "charset:"}) {
    const auto at = head.find(key);
    if (at == std::string::npos) continue;
    // Skips spaces and quotes, then takes the run of letters, digits, '-' and '_'; e.g. `charset:
    // "shift_jis"` gives shift_jis. If the run is empty, empty is returned without trying the next
    // key.
    std::size_t i = at + key.size();
    while (i < head.size() && (head[i] == ' ' || head[i] == '"' || head[i] == '\'')) ++i;
    std::size_t j = i;
    while (j < head.size() &&
           (std::isalnum(static_cast<unsigned char>(head[j])) || head[j] == '-' || head[j] == '_')) {
      ++j;
    }
    return head.substr(i, j - i);
  }
  return {};
}

bool is_latin_name(std::string_view name) {
  return name == "latin-1" || name == "latin1" || name == "iso-8859-1" || name == "iso8859-1" ||
         name == "windows-1252" || name == "cp1252";
}

// Splits on '\n' only, so a '\r' stays at the end of its line. The `<=` adds one empty line after
// a trailing line feed ("a\n" gives "a" and ""), so even empty text yields one line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool indented(std::string_view line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

bool is_comment_or_blank(std::string_view line) {
  const std::string_view t = util::trim(line);
  return t.empty() || t.front() == '#';
}

// Whether a header line begins a top-level entry: a key at the first
// column, as read_foreign_header takes keys.
bool starts_entry(std::string_view line) {
  // A first-column line needs a colon and no leading dash, so list items and indented lines never
  // start an entry.
  if (indented(line) || is_comment_or_blank(line)) return false;
  const std::string_view t = util::trim(line);
  return t.front() != '-' && t.find(':') != std::string_view::npos;
}

// Cuts the lines between the header's markers into entries as written.
// Blank and comment lines at the first column go with the entry after
// them, or with the one before when a line of that entry follows them.
void split_raw_entries(std::span<const std::string_view> lines, ForeignHeader& out) {
  // `pending` holds first-column blank and comment lines until the next line decides their owner.
  // A new entry puts them at the start of its text. A continuation line adds them to the current
  // entry before itself. Whatever is left at the end goes to the last entry.
  std::string pending;
  // Lines before any entry go to raw_before.
  auto current = [&]() -> std::string& { return out.raw.empty() ? out.raw_before : out.raw.back().text; };
  for (const std::string_view line : lines) {
    const std::string text = std::string(line) + '\n';
    if (!indented(line) && is_comment_or_blank(line)) {
      pending += text;
      continue;
    }
    if (!starts_entry(line)) {
      if (!out.raw.empty()) {
        RawEntry& e = out.raw.back();
        const std::string_view t = util::trim(line);
        // Only the first continuation line can mark a block list: a dash item after a key whose
        // value is empty or only a comment. Every continuation line clears one_line.
        if (e.one_line && (t == "-" || t.starts_with("- "))) {
          const std::string_view after = util::trim(std::string_view(e.text).substr(e.colon + 1));
          e.list = after.empty() || after.front() == '#';
        }
        e.one_line = false;
      }
      current() += pending + text;
      pending.clear();
      continue;
    }
    const std::string_view t = util::trim(line);
    const std::size_t colon = line.find(':');
    RawEntry e;
    e.key = util::to_lower(util::trim(t.substr(0, t.find(':'))));
    e.text = pending + text;
    // key_at and colon are offsets into `text`, shifted by the pending lines in front; e.g.
    // pending "# c\n" (4 bytes) and `Tags: x` give key_at 4 and colon 8.
    e.key_at = pending.size();
    e.colon = pending.size() + colon;
    const std::string_view value = util::trim(line.substr(colon + 1));
    // A value opening with '[' is a flow list; a block list is found later, at its first dash
    // line.
    e.list = value.starts_with('[');
    e.one_line = true;
    pending.clear();
    out.raw.push_back(std::move(e));
  }
  current() += pending;
}

}  // namespace

// A UTF-8 mark is dropped and the checks go on, while a UTF-16 mark decides at once. After that,
// NUL bytes refuse the text and valid UTF-8 is taken as it is. A declared name is read only when
// both of those fail, so it never overrides text that is valid UTF-8.
std::expected<DecodedText, std::string> decode_note_bytes(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF"))
    bytes.remove_prefix(3);
  else if (bytes.starts_with("\xFF\xFE")) {
    auto text = from_utf16(bytes.substr(2), true);
    if (!text) return std::unexpected(text.error());
    return DecodedText{std::move(*text), "utf-16le"};
  } else if (bytes.starts_with("\xFE\xFF")) {
    auto text = from_utf16(bytes.substr(2), false);
    if (!text) return std::unexpected(text.error());
    return DecodedText{std::move(*text), "utf-16be"};
  }
  if (bytes.find('\0') != std::string_view::npos) return std::unexpected("binary data (NUL bytes)");
  if (util::valid_utf8(bytes)) return DecodedText{std::string(bytes), "utf-8"};
  const std::string declared = declared_encoding(bytes);
  if (is_latin_name(declared)) {
    auto text = from_cp1252(bytes);
    if (!text) return std::unexpected(text.error());
    return DecodedText{std::move(*text), "windows-1252"};
  }
  // A declared UTF-8 on invalid bytes falls through to the general refusal; any other name is
  // quoted back.
  if (!declared.empty() && declared != "utf-8" && declared != "utf8") {
    return std::unexpected("declared encoding \"" + declared + "\" is not supported");
  }
  return std::unexpected("not UTF-8 text, and no byte-order mark or declared encoding says what it is");
}

// Without '---' on the first line, split_frontmatter supplies the body. Without a closing '---',
// the whole text is body and has_header stays false.
ForeignHeader read_foreign_header(std::string_view text) {
  ForeignHeader out;
  const auto lines = split_lines(text);
  if (lines.empty() || util::trim(lines[0]) != "---") {
    out.body = notefile::split_frontmatter(text).body;
    return out;
  }
  std::size_t close = 1;
  while (close < lines.size() && util::trim(lines[close]) != "---") ++close;
  if (close >= lines.size()) {
    out.body = std::string(text);
    return out;
  }
  out.has_header = true;
  // Top-level keys in order, and the text of nested maps set aside.
  std::vector<std::string> order;
  std::set<std::string> seen;
  std::vector<std::pair<std::string, std::string>> folded;
  std::string kept = "---\n";
  std::string owner;  // the current top-level key
  bool owner_open = false;  // its value was empty: a list or a nested map follows
  std::string nested;
  auto finish_owner = [&] {
    if (!nested.empty()) folded.emplace_back(owner, "{" + nested + "}");
    nested.clear();
  };
  for (std::size_t i = 1; i < close; ++i) {
    const std::string_view line = lines[i];
    const std::string_view trimmed = util::trim(line);
    // An indented line under a key with an empty value, if it is not a list item or a comment,
    // belongs to a nested map. It is joined with ", " and left out of `kept`, so split_frontmatter
    // sees the key with no value; e.g. `config:`, `  title: x`, `  deep: 1` folds to "{title: x,
    // deep: 1}".
    if (indented(line) && owner_open && !trimmed.empty() && !trimmed.starts_with("- ") &&
        !trimmed.starts_with("#") && trimmed != "-") {
      if (!nested.empty()) nested += ", ";
      nested += trimmed;
      continue;
    }
    kept += line;
    kept += '\n';
    // Only a first-column line with a colon names a new owner, after finish_owner files the map
    // gathered for the previous owner.
    if (indented(line) || trimmed.empty() || trimmed.starts_with("#") || trimmed.starts_with("-")) continue;
    const auto colon = trimmed.find(':');
    if (colon == std::string_view::npos) continue;
    finish_owner();
    owner = util::to_lower(util::trim(trimmed.substr(0, colon)));
    owner_open = util::trim(trimmed.substr(colon + 1)).empty();
    // A repeated key keeps the place it was first written.
    if (seen.insert(owner).second) order.push_back(owner);
  }
  finish_owner();
  kept += "---\n";
  const notefile::Frontmatter fm = notefile::split_frontmatter(kept);
  for (const auto& key : order) {
    std::string value;
    // A folded map fills in only when split_frontmatter gave the key no value; when a key repeats,
    // the first folded map wins.
    if (auto it = fm.header.find(key); it != fm.header.end()) value = it->second;
    for (const auto& [k, v] : folded) {
      if (k == key && value.empty()) value = v;
    }
    out.fields.emplace_back(key, std::move(value));
  }
  // The raw entries come from the original lines, including the nested lines left out of `kept`.
  split_raw_entries(std::span(lines).subspan(1, close - 1), out);
  std::string rest;
  for (std::size_t i = close + 1; i < lines.size(); ++i) {
    rest += lines[i];
    if (i + 1 < lines.size()) rest += '\n';
  }
  // Leading '\r' and '\n' are dropped. The trailing empty line from split_lines rejoins as a final
  // line feed, so the body's end stays as written.
  const std::size_t start = rest.find_first_not_of("\r\n");
  out.body = start == std::string::npos ? std::string() : rest.substr(start);
  return out;
}

std::vector<std::string> inline_tags(std::string_view body) { return notefile::inline_tags(body); }

}  // namespace vault
