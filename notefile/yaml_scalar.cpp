/*
 * Writes and reads YAML scalars for note headers. yaml_misreads_plain decides whether a value
 * written plain would read back differently: by structure, by characters needing escapes, or by
 * resolving to a non-string type. yaml_double_quoted writes such a value quoted with escapes. The
 * decoders turn double-quoted, single-quoted and block scalars back into text; block_header parses
 * the indicator line that read_block_scalar then needs.
 */
#include "notefile/yaml_scalar.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>

#include "util/unicode.h"

namespace notefile {

namespace {

// Plain texts that YAML 1.2's core schema or YAML 1.1 (PyYAML) resolve to
// null, a boolean, an integer, a float or a timestamp, or to the merge and
// value keys of YAML 1.1.
constexpr std::string_view kNonString =
    "~|null|Null|NULL"
    "|y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"
    "|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])*"
    "|[-+]?0b[01_]+|[-+]?0x[0-9a-fA-F_]+|0o[0-7]+"
    "|[-+]?[0-9][0-9_]*\\.[0-9_]*([eE][-+]?[0-9]+)?"
    "|[-+]?\\.[0-9][0-9_]*([eE][-+]?[0-9]+)?"
    "|[-+]?[0-9]+[eE][-+]?[0-9]+"
    "|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*"
    "|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)"
    "|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}"
    "(([Tt]|[ \\t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\\.[0-9]*)?([ \\t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?)?"
    "|<<|=";

// Fields the program and other tools mean as dates or numbers.
constexpr std::array<std::string_view, 7> kTypedKeys = {"ingested", "created", "published",  "updated",
                                                        "modified", "date",    "credibility"};

// A cheap pre-filter before the regex: a value over 48 bytes, or with a byte outside the
// expression's alphabet, is taken as a string without matching.
bool could_be_non_string(std::string_view value) {
  if (value.size() > 48) return false;
  return std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("_.:+-~<= \t").find(c) != std::string_view::npos;
  });
}

bool resolves_to_non_string(std::string_view value) {
  if (!could_be_non_string(value)) return false;
  // Compiled once: a header of a few fields would otherwise spend most of
  // its composing time building this expression again for each value.
  static const RE2 re(kNonString);
  // The whole value must match one alternative, so "yes" resolves to a boolean but "yes please"
  // stays a string.
  return RE2::FullMatch(re2::StringPiece(value.data(), value.size()), re);
}

// Characters that start something other than a plain scalar when they come first.
bool is_indicator(char c) { return std::string_view("#&*!|>'\"%@`{}[],").find(c) != std::string_view::npos; }

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// Code points no plain or single-quoted YAML scalar may hold as they are.
bool must_escape(char32_t cp) {
  // A tab may stand in a quoted scalar as it is; the double-quoted writer relies on this.
  if (cp == '\t') return false;
  if (cp < 0x20 || cp == 0x7F) return true;
  if (cp >= 0x80 && cp <= 0x9F) return true;  // C1 controls, NEL among them
  if (cp == 0x2028 || cp == 0x2029) return true;
  if (cp >= 0xD800 && cp <= 0xDFFF) return true;
  return cp == 0xFFFE || cp == 0xFFFF;
}

void append_hex(std::string& out, char prefix, char32_t cp, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '\\';
  out += prefix;
  for (int i = digits - 1; i >= 0; --i) out += kHex[(cp >> (4 * i)) & 0xF];
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::size_t indent_of(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool is_empty_line(std::string_view line) {
  line = without_cr(line);
  // Only spaces count as empty, so a line holding a tab is content.
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; });
}

}  // namespace

bool needs_escapes(std::string_view value) {
  for (std::size_t i = 0; i < value.size();) {
    if (must_escape(util::decode_utf8(value, i))) return true;
  }
  return false;
}

bool yaml_misreads_plain(std::string_view key, std::string_view value) {
  if (value.empty()) return false;
  // Plain scalars lose leading and trailing white space.
  if (util::trim(value).size() != value.size()) return true;
  const char first = value.front();
  if (is_indicator(first)) return true;
  // "- ", "? " and ": ", or the character alone, begin a sequence entry, a complex key or a value.
  if ((first == '-' || first == '?' || first == ':') && (value.size() == 1 || is_blank_char(value[1])))
    return true;
  // A trailing colon would make the value read as a mapping key.
  if (value.back() == ':') return true;
  // PyYAML stops a plain scalar at a tab.
  if (value.find('\t') != std::string_view::npos) return true;
  for (std::size_t i = 0; i + 1 < value.size(); ++i) {
    // ": " inside would start a mapping, and a blank before "#" starts a comment.
    if (value[i] == ':' && is_blank_char(value[i + 1])) return true;
    if (is_blank_char(value[i]) && value[i + 1] == '#') return true;
  }
  if (needs_escapes(value)) return true;
  // Under these keys a value that YAML reads as a date or number is what is meant, so it stays
  // plain; the structural and escape checks above still apply.
  if (std::find(kTypedKeys.begin(), kTypedKeys.end(), key) != kTypedKeys.end()) return false;
  return resolves_to_non_string(value);
}

std::string yaml_double_quoted(std::string_view value) {
  std::string out = "\"";
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t start = i;
    const char32_t cp = util::decode_utf8(value, i);
    switch (cp) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      // Newline and carriage return get their named escapes before the generic check, which would
      // otherwise give \x0A and \x0D.
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        // A tab stands as it is: YAML allows it between double quotes, and
        // the note reader takes only \\, \", \x and \u for escapes of its
        // own writing.
        out += '\t';
        continue;
      default:
        break;
    }
    if (!must_escape(cp)) {
      // A code point needing no escape is copied as its original bytes.
      out.append(value.substr(start, i - start));
    } else if (cp <= 0xFF) {
      append_hex(out, 'x', cp, 2);
    } else {
      // Every code point must_escape accepts is at most U+FFFF, so four digits always suffice.
      append_hex(out, 'u', cp, 4);
    }
  }
  out += '"';
  return out;
}

// Takes the text between the quotes. It yields nothing on an unescaped quote, a trailing lone
// backslash, an unknown escape, too few or bad hex digits, or a code point above U+10FFFF or a
// surrogate.
std::optional<std::string> decode_double_quoted(std::string_view inner) {
  std::string out;
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= inner.size()) return std::nullopt;
    int digits = 0;
    switch (inner[i]) {
      case '0':
        out += '\0';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 't':
      // A backslash followed by a literal tab also stands for a tab.
      case '\t':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'v':
        out += '\v';
        break;
      case 'f':
        out += '\f';
        break;
      case 'r':
        out += '\r';
        break;
      case 'e':
        out += '\x1b';
        break;
      case ' ':
        out += ' ';
        break;
      case '"':
        out += '"';
        break;
      case '/':
        out += '/';
        break;
      case '\\':
        out += '\\';
        break;
      case 'N':
        util::append_utf8(out, 0x85);
        break;
      case '_':
        util::append_utf8(out, 0xA0);
        break;
      case 'L':
        util::append_utf8(out, 0x2028);
        break;
      case 'P':
        util::append_utf8(out, 0x2029);
        break;
      case 'x':
        digits = 2;
        break;
      case 'u':
        digits = 4;
        break;
      case 'U':
        digits = 8;
        break;
      default:
        return std::nullopt;
    }
    if (digits == 0) continue;
    char32_t cp = 0;
    for (int d = 1; d <= digits; ++d) {
      if (i + d >= inner.size()) return std::nullopt;
      const int v = hex_value(inner[i + d]);
      if (v < 0) return std::nullopt;
      cp = cp * 16 + static_cast<char32_t>(v);
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    util::append_utf8(out, cp);
    // Together with the loop's ++i, this moves past the last hex digit.
    i += digits;
  }
  return out;
}

std::string decode_single_quoted(std::string_view inner) {
  std::string out;
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    // A doubled quote yields one, so "it''s" becomes "it's"; a lone quote is copied as is.
    out += inner[i];
    if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
  }
  return out;
}

std::optional<BlockHeader> block_header(std::string_view value) {
  if (value.empty() || (value[0] != '|' && value[0] != '>')) return std::nullopt;
  BlockHeader h;
  h.folded = value[0] == '>';
  std::size_t i = 1;
  // Takes at most one chomping sign and one digit 1-9, in either order, so "|2-" and "|-2" both
  // parse. In "|--" the second sign is left in the rest and rejected below.
  for (int round = 0; round < 2 && i < value.size(); ++round) {
    const char c = value[i];
    if ((c == '-' || c == '+') && h.chomp == 0) {
      h.chomp = c;
      ++i;
    } else if (c >= '1' && c <= '9' && h.indent == 0) {
      h.indent = c - '0';
      ++i;
    }
  }
  const std::string_view rest = value.substr(i);
  if (rest.empty()) return h;
  // Only a comment may follow, after white space.
  if (!is_blank_char(rest.front())) return std::nullopt;
  const std::string_view after = util::trim(rest);
  if (!after.empty() && after.front() != '#') return std::nullopt;
  return h;
}

std::string read_block_scalar(const BlockHeader& header, std::span<const std::string_view> lines,
                              std::size_t parent_indent, std::size_t& used) {
  used = 0;
  // The content indentation: explicit, or that of the first non-empty line.
  std::size_t indent = header.indent > 0 ? parent_indent + static_cast<std::size_t>(header.indent) : 0;
  std::size_t end = 0;  // lines [0, end) belong to the scalar
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = without_cr(lines[i]);
    // Empty lines neither end the scalar nor fix its indentation.
    if (is_empty_line(line)) continue;
    const std::size_t n = indent_of(line);
    if (indent == 0) {
      // If the first content line is no deeper than the parent, the scalar is empty: end stays 0,
      // so nothing is returned and used is 0.
      if (n <= parent_indent) break;
      indent = n;
    }
    if (n < indent) break;
    end = i + 1;
  }
  if (end == 0) return {};
  // Blank lines after the last content line, up to the next key line.
  std::size_t trailing_end = end;
  while (trailing_end < lines.size() && is_empty_line(lines[trailing_end])) ++trailing_end;
  // used includes the trailing empty lines, so the caller resumes at the next key line.
  used = trailing_end;

  std::string out;
  std::size_t pending_breaks = 0;  // empty lines since the last content line
  bool have_text = false;
  bool prev_more_indented = false;
  for (std::size_t i = 0; i < end; ++i) {
    const std::string_view raw = without_cr(lines[i]);
    // A spaces-only line no wider than the indentation is a line break. A wider one is content
    // whose extra spaces are kept and which counts as more indented.
    if (is_empty_line(raw) && raw.size() <= indent) {
      ++pending_breaks;
      continue;
    }
    const std::string_view text = raw.substr(std::min(indent, raw.size()));
    const bool more_indented = !text.empty() && (text.front() == ' ' || text.front() == '\t');
    if (have_text) {
      // The line break that ended the previous content line.
      if (header.folded && !more_indented && !prev_more_indented) {
        if (pending_breaks == 0) out += ' ';
      } else {
        out += '\n';
      }
    }
    out.append(pending_breaks, '\n');
    pending_breaks = 0;
    out.append(text);
    have_text = true;
    prev_more_indented = more_indented;
  }
  // The last line before end is content, so only the trailing empty lines are pending here.
  pending_breaks += trailing_end - end;
  // Clip and keep end the text with one newline and strip adds none: "|" over "a", "b" gives
  // "a\nb\n", "|-" gives "a\nb".
  if (header.chomp != '-') out += '\n';
  // Only keep turns the trailing empty lines into newlines.
  if (header.chomp == '+') out.append(pending_breaks, '\n');
  return out;
}

}  // namespace notefile
