/*
 * Renders text for messages by decoding UTF-8 one code point at a time and deciding, per
 * character, whether to copy its bytes, escape it or replace it. quoted escapes everything ICU
 * classes as invisible or unassigned. map_controls touches only the narrower is_control set, and
 * its caller chooses escape or space. Both copy valid multi-byte sequences unchanged and turn an
 * undecodable byte into U+FFFD.
 */
#include "util/quote.h"

#include <unicode/uchar.h>

#include <cstdio>

#include "util/unicode.h"

namespace util {

namespace {
bool needs_escape(char32_t cp) {
  // A plain space is a U_SPACE_SEPARATOR, so it is let through before the switch to stay visible.
  if (cp == U' ') return false;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      return false;
  }
}
bool is_control(char32_t cp) {
  // Only C0, DEL, C1, U+2028 and U+2029; U+200B and U+00A0 fall outside this set.
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

// The quoted form's spelling of one character, appended to out.
void append_escape(std::string& out, char32_t cp) {
  switch (cp) {
    case U'\n':
      out += "\\n";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\0':
      out += "\\0";
      return;
    default: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    }
  }
}

// Copies text to out, handing each control character to `replace`.
template <class Replace>
std::string map_controls(std::string_view text, Replace&& replace) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // Printable ASCII is copied without decoding; newline, tab and every byte at or above 0x80 go
    // through decode_utf8.
    if (b >= 0x20 && b < 0x7F) {  // the common case, byte by byte
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t cp = decode_utf8(text, i);
    if (is_control(cp)) {
      replace(out, cp);
    } else if (cp == kReplacement && i - start == 1) {
      append_utf8(out, kReplacement);
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace

std::string escape_controls(std::string_view text) { return map_controls(text, append_escape); }

std::string controls_to_spaces(std::string_view text) {
  return map_controls(text, [](std::string& out, char32_t) { out.push_back(' '); });
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t cp = decode_utf8(text, i);
    switch (cp) {
      case U'"':
        out += "\\\"";
        continue;
      case U'\\':
        out += "\\\\";
        continue;
      case U'\n':
        out += "\\n";
        continue;
      case U'\r':
        out += "\\r";
        continue;
      case U'\t':
        out += "\\t";
        continue;
      case U'\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (needs_escape(cp)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    } else if (cp == kReplacement && i - start == 1) {
      append_utf8(out, kReplacement);  // an invalid byte shows as U+FFFD
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace util
