#pragma once
// What a reader could make of bytes the program wrote, for the tests that
// look for secrets left in clear: decoded() undoes the escapes a writer may
// add, searchable() also folds the text the way a full-text search could
// still match it.
#include <cctype>
#include <string>
#include <string_view>
#include <utility>

namespace testing_support {

namespace decoded_detail {

inline int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A numeric character reference (&#95; or &#x5F;) of a printable ASCII
// character at `i`: the character and the reference's length, else 0.
inline std::pair<char, std::size_t> numeric_reference(std::string_view in, std::size_t i) {
  if (in.compare(i, 2, "&#") != 0) return {0, 0};
  std::size_t p = i + 2;
  const bool x = p < in.size() && (in[p] == 'x' || in[p] == 'X');
  if (x) ++p;
  long v = 0;
  const std::size_t start = p;
  while (p < in.size() && hex(in[p]) >= 0 && (x || hex(in[p]) < 10) && v < 0x7F) {
    v = v * (x ? 16 : 10) + hex(in[p++]);
  }
  if (p == start || p >= in.size() || in[p] != ';' || v <= 0 || v >= 0x7F) return {0, 0};
  return {static_cast<char>(v), p + 1 - i};
}

}  // namespace decoded_detail

// Markdown escapes undone (a clipped page's converter writes every
// underscore as \_), HTML character references (numeric ones of ASCII, and
// &amp; &lt; &gt; &quot; &lowbar;) and percent-escapes decoded.
inline std::string decoded(std::string_view in) {
  using decoded_detail::hex;
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    const char c = in[i];
    if (c == '\\' && i + 1 < in.size() && std::ispunct(static_cast<unsigned char>(in[i + 1]))) {
      out += in[i + 1];
      i += 2;
      continue;
    }
    if (c == '%' && i + 2 < in.size() && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
      out += static_cast<char>(hex(in[i + 1]) * 16 + hex(in[i + 2]));
      i += 3;
      continue;
    }
    if (const auto [ch, length] = decoded_detail::numeric_reference(in, i); length > 0) {
      out += ch;
      i += length;
      continue;
    }
    bool replaced = false;
    for (const auto& [entity, ch] : {std::pair<std::string_view, char>{"&amp;", '&'},
                                     {"&lt;", '<'},
                                     {"&gt;", '>'},
                                     {"&quot;", '"'},
                                     {"&lowbar;", '_'}}) {
      if (in.compare(i, entity.size(), entity) == 0) {
        out += ch;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += in[i++];
  }
  return out;
}

// decoded(), then invisible characters (soft hyphen, zero-width space and
// joiners, word joiner, byte-order mark) dropped, full-width ASCII folded and
// everything lower-cased, as the full-text index keeps its terms.
inline std::string searchable(std::string_view in) {
  const std::string text = decoded(in);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view rest = std::string_view(text).substr(i);
    if (rest.starts_with("\xC2\xAD")) {
      i += 2;
    } else if (rest.starts_with("\xE2\x80\x8B") || rest.starts_with("\xE2\x80\x8C") ||
               rest.starts_with("\xE2\x80\x8D") || rest.starts_with("\xE2\x81\xA0") ||
               rest.starts_with("\xEF\xBB\xBF")) {
      i += 3;
    } else if (rest.size() >= 3 && static_cast<unsigned char>(rest[0]) == 0xEF &&
               (static_cast<unsigned char>(rest[1]) == 0xBC || static_cast<unsigned char>(rest[1]) == 0xBD)) {
      // U+FF01..U+FF5E, the full-width forms of ! to ~.
      const int cp = (0xF << 12) | ((rest[1] & 0x3F) << 6) | (rest[2] & 0x3F);
      if (cp >= 0xFF01 && cp <= 0xFF5E) {
        out += static_cast<char>(cp - 0xFEE0);
      } else {
        out.append(rest.substr(0, 3));
      }
      i += 3;
    } else {
      out += text[i++];
    }
  }
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace testing_support
