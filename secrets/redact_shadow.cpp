#include "secrets/redact_shadow.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/unicode.h"

namespace secrets {

namespace {

// Bytes that may begin a unit the shadow rewrites; every other byte is
// copied as it stands.
constexpr std::array<bool, 256> make_special() {
  std::array<bool, 256> t{};
  for (int c = 0x80; c < 256; ++c) t[static_cast<std::size_t>(c)] = true;
  for (const char c : std::string_view("\\&%*`~< []")) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr std::array<bool, 256> kSpecial = make_special();

// A lone space is no markup (a run of two is): it is copied as it stands,
// and prose goes on in one run.
bool plain_at(std::string_view t, std::size_t i) {
  return !kSpecial[static_cast<unsigned char>(t[i])] ||
         (t[i] == ' ' && (i + 1 == t.size() || t[i + 1] != ' '));
}

// The end of the run of bytes from `i` that the shadow copies as they
// stand, sixteen at a time where the processor allows.
std::size_t plain_run_end(std::string_view t, std::size_t i) {
#if defined(__SSE2__)
  const char* d = t.data();
  const __m128i space = _mm_set1_epi8(' ');
  while (i + 17 <= t.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 1));
    __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(next, space));
    for (const char c : std::string_view("\\&%*`~<[]"))
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
    const int mask = _mm_movemask_epi8(hit) | _mm_movemask_epi8(v);  // the high bit: a byte of 0x80 or more
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  while (i < t.size() && plain_at(t, i)) ++i;
  return i;
}

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A character that may stand inside a credential on either side of markup.
bool is_token_char(char c) {
  return is_alnum(c) || c == '_' || c == '-' || c == '+' || c == '/' || c == '=' || c == '.';
}

bool is_ascii_punct(char c) { return c >= 0x21 && c <= 0x7E && !is_alnum(c); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of a placeholder "<<SECRET:label#ffff>>" at pos, or 0. The
// label scan stops at the next '<', so looking costs no byte twice.
std::size_t placeholder_length(std::string_view t, std::size_t pos) {
  if (t.compare(pos, 9, "<<SECRET:") != 0) return 0;
  std::size_t p = pos + 9;
  while (p < t.size() && t[p] != '#' && t[p] != '>' && t[p] != '<' && t[p] != '\n') ++p;
  if (p == pos + 9 || p >= t.size() || t[p] != '#') return 0;
  ++p;
  for (int k = 0; k < 4; ++k, ++p) {
    if (p >= t.size() || !((t[p] >= '0' && t[p] <= '9') || (t[p] >= 'a' && t[p] <= 'f'))) return 0;
  }
  if (t.compare(p, 2, ">>") != 0) return 0;
  return p + 2 - pos;
}

// The length of one piece of inline markup at pos, or 0: a run of *, ` or
// ~, an HTML tag (its angle brackets escaped too), a hard line break (a backslash or two spaces before the
// line feed, with the next line's indentation and quote markers) or a run of two spaces or
// more. Only asked for between two characters of a token.
std::size_t markup_length(std::string_view t, std::size_t pos) {
  const char c = t[pos];
  std::size_t p = pos;
  // The next line's indentation and quote markers.
  auto indentation = [&] {
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t' || t[p] == '>')) ++p;
  };
  if (c == '*' || c == '`' || c == '~') {
    while (p < t.size() && t[p] == c) ++p;
    return p - pos;
  }
  if (c == '<') {
    const std::size_t limit = std::min(t.size(), pos + 1024);
    if (t.compare(pos, 4, "<!--") == 0) {
      // A comment, to its end. A < inside ends the look, so that no byte
      // is looked at from two places.
      for (p = pos + 4; p < limit && t[p] != '<'; ++p) {
        if (t.compare(p, 3, "-->") == 0) return p + 3 - pos;
      }
      return 0;
    }
    ++p;
    if (p < t.size() && t[p] == '/') ++p;
    if (p >= t.size() || !((t[p] >= 'a' && t[p] <= 'z') || (t[p] >= 'A' && t[p] <= 'Z'))) return 0;
    // A tag, across line breaks too; a > inside a quoted attribute value
    // does not end it, a < anywhere does (so that no byte is looked at
    // from two places).
    char quote = 0;
    for (; p < limit && t[p] != '<'; ++p) {
      if (quote != 0) {
        if (t[p] == quote) quote = 0;
      } else if (t[p] == '"' || t[p] == '\'') {
        quote = t[p];
      } else if (t[p] == '>') {
        return p + 1 - pos;
      }
    }
    return 0;
  }
  if (c == '[') {
    // The opening bracket of a Markdown link whose text continues the
    // token: [text](target).
    ++p;
    while (p < t.size() && is_token_char(t[p])) ++p;
    return p + 1 < t.size() && t[p] == ']' && t[p + 1] == '(' ? 1 : 0;
  }
  if (c == ']') {
    // The rest of a Markdown link: ](target), up to white space.
    if (pos + 1 >= t.size() || t[pos + 1] != '(') return 0;
    const std::size_t limit = std::min(t.size(), pos + 1024);
    for (p = pos + 2; p < limit; ++p) {
      if (t[p] == ')') return p + 1 - pos;
      if (t[p] == ' ' || t[p] == '\n' || t[p] == '\t' || t[p] == '(') return 0;
    }
    return 0;
  }
  if (c == '%' && pos + 3 < t.size() && t[pos + 1] == '3' && (t[pos + 2] == 'C' || t[pos + 2] == 'c')) {
    // A tag percent-encoded, as a link target carries one: %3Cb%3E.
    p += 3;
    if (p + 2 < t.size() && t[p] == '%' && t[p + 1] == '2' && (t[p + 2] == 'F' || t[p + 2] == 'f')) p += 3;
    if (p >= t.size() || !((t[p] >= 'a' && t[p] <= 'z') || (t[p] >= 'A' && t[p] <= 'Z'))) return 0;
    const std::size_t limit = std::min(t.size(), pos + 1024);
    while (p + 2 < limit && t[p] != '%' && t[p] != '<' && t[p] != '\n') ++p;
    if (p + 2 < limit && t[p] == '%' && t[p + 1] == '3' && (t[p + 2] == 'E' || t[p + 2] == 'e'))
      return p + 3 - pos;
    return 0;
  }
  if (c == '\\' && pos + 1 < t.size() && t[pos + 1] == '<') {
    // A tag written with Markdown escapes, as a converter writes one it
    // shows as text (\<b\>): to its > on the line; a < ends the look.
    p += 2;
    if (p < t.size() && t[p] == '/') ++p;
    if (p >= t.size() || !((t[p] >= 'a' && t[p] <= 'z') || (t[p] >= 'A' && t[p] <= 'Z'))) return 0;
    const std::size_t limit = std::min(t.size(), pos + 1024);
    for (; p < limit && t[p] != '<' && t[p] != '\n'; ++p) {
      if (t[p] == '>') return p + 1 - pos;
    }
    return 0;
  }
  if (c == '\\') {
    if (pos + 1 >= t.size() || t[pos + 1] != '\n') return 0;
    p += 2;
    indentation();
    return p - pos;
  }
  if (c == ' ') {
    // Two spaces or more: a hard line break, or what one becomes where a
    // line cannot break (a table cell).
    while (p < t.size() && t[p] == ' ') ++p;
    if (p - pos < 2) return 0;
    if (p < t.size() && t[p] == '\n') {
      ++p;
      indentation();
    }
    return p - pos;
  }
  return 0;
}

// A backslash escape of a code point at pos, as JSON, YAML, Python and
// JavaScript strings write them: \\uXXXX (a surrogate pair as two of
// them), \\xXX, \\UXXXXXXXX. Its length, 0 when there is none.
std::size_t code_escape_at(std::string_view t, std::size_t pos, char32_t& cp) {
  auto hex_run = [&](std::size_t at, int digits, char32_t& out) {
    out = 0;
    if (at + static_cast<std::size_t>(digits) > t.size()) return false;
    for (int d = 0; d < digits; ++d) {
      const int v = hex_value(t[at + static_cast<std::size_t>(d)]);
      if (v < 0) return false;
      out = out * 16 + static_cast<char32_t>(v);
    }
    return true;
  };
  if (pos + 1 >= t.size() || t[pos] != '\\') return 0;
  const char kind = t[pos + 1];
  const int digits = kind == 'u' ? 4 : kind == 'x' ? 2 : kind == 'U' ? 8 : 0;
  if (digits == 0 || !hex_run(pos + 2, digits, cp)) return 0;
  std::size_t n = 2 + static_cast<std::size_t>(digits);
  if (kind == 'u' && cp >= 0xD800 && cp <= 0xDBFF) {
    char32_t low = 0;
    if (t.compare(pos + n, 2, "\\u") != 0 || !hex_run(pos + n + 2, 4, low) || low < 0xDC00 || low > 0xDFFF) {
      return 0;
    }
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    n += 6;
  }
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// The code point of an HTML character reference at pos ("&#95;",
// "&#x5F;", "&lowbar;"), and its length; 0 when there is none.
std::size_t reference_at(std::string_view t, std::size_t pos, char32_t& cp) {
  std::size_t p = pos + 1;
  if (p < t.size() && t[p] == '#') {
    ++p;
    const bool hex = p < t.size() && (t[p] == 'x' || t[p] == 'X');
    if (hex) ++p;
    const std::size_t digits = p;
    std::uint32_t value = 0;
    while (p < t.size() && p - digits < 7) {
      const int v = hex_value(t[p]);
      if (v < 0 || (!hex && v > 9)) break;
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
      ++p;
    }
    if (p == digits || p >= t.size() || t[p] != ';' || value == 0 || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
      return 0;
    }
    cp = value;
    return p + 1 - pos;
  }
  static constexpr std::pair<std::string_view, char32_t> kNames[] = {
      {"amp", '&'},
      {"lt", '<'},
      {"gt", '>'},
      {"quot", '"'},
      {"apos", '\''},
      {"lowbar", '_'},
      {"UnderBar", '_'},
      {"period", '.'},
      {"colon", ':'},
      {"equals", '='},
      {"sol", '/'},
      {"plus", '+'},
      {"commat", '@'},
      {"nbsp", 0xA0},
      {"shy", 0xAD},
      {"zwj", 0x200D},
      {"zwnj", 0x200C},
      {"NoBreak", 0x2060},
      {"ZeroWidthSpace", 0x200B},
  };
  const std::size_t start = p;
  while (p < t.size() && p - start <= 14 && is_alnum(t[p])) ++p;
  if (p >= t.size() || t[p] != ';') return 0;
  const std::string_view name = t.substr(start, p - start);
  for (const auto& [n, value] : kNames) {
    if (n == name) {
      cp = value;
      return p + 1 - pos;
    }
  }
  return 0;
}

// Blocks holding characters whose compatibility decomposition may be
// plain ASCII: Latin-1 and spacing modifiers, phonetic extensions, the
// letterlike, number, enclosed and super/subscript blocks, squared
// abbreviations, ligatures, small and full-width forms, mathematical
// letters and enclosed alphanumerics.
bool may_fold_to_ascii(char32_t cp) {
  return (cp >= 0xA8 && cp <= 0x2FF) || (cp >= 0x1D00 && cp <= 0x1DBF) || (cp >= 0x2000 && cp <= 0x2BFF) ||
         (cp >= 0x3200 && cp <= 0x33FF) || (cp >= 0xFB00 && cp <= 0xFB4F) || (cp >= 0xFE10 && cp <= 0xFE6F) ||
         (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x1D400 && cp <= 0x1D7FF) ||
         (cp >= 0x1F100 && cp <= 0x1F1FF);
}

// The compatibility form of cp when it is visible ASCII, such as A for a
// full-width A or fi for the fi ligature.
bool ascii_fold(char32_t cp, std::string& out) {
  if (!may_fold_to_ascii(cp)) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return false;
  icu::UnicodeString d;
  if (!nfkc->getDecomposition(static_cast<UChar32>(cp), d) || d.isEmpty()) return false;
  for (int32_t i = 0; i < d.length(); ++i) {
    const char16_t u = d.charAt(i);
    if (u < 0x21 || u > 0x7E) return false;
  }
  for (int32_t i = 0; i < d.length(); ++i) out += static_cast<char>(d.charAt(i));
  return true;
}

bool invisible(char32_t cp) {
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

}  // namespace

void Shadow::add_piece(std::size_t o_begin, std::size_t o_end, std::string_view out, bool change) {
  // A piece that directly follows another joins it, up to a bound: a text
  // made only of disguised characters then costs few pieces, at the price
  // of a match that starts or ends inside such a run covering the run's
  // neighbouring characters too (never fewer).
  constexpr std::size_t kJoined = 64;
  if (change && !pieces_.empty() && !last_is_mask_) {
    Piece& last = pieces_.back();
    if (last.o_end == o_begin && last.s_end == text_.size() &&
        last.s_end - last.s_begin + out.size() <= kJoined) {
      last.s_end += static_cast<std::uint32_t>(out.size());
      last.o_end = static_cast<std::uint32_t>(o_end);
      text_ += out;
      return;
    }
  }
  pieces_.push_back({static_cast<std::uint32_t>(text_.size()),
                     static_cast<std::uint32_t>(text_.size() + out.size()),
                     static_cast<std::uint32_t>(o_begin), static_cast<std::uint32_t>(o_end)});
  text_ += out;
  differs_ = differs_ || change;
  last_is_mask_ = !change;
}

Shadow::Shadow(std::string_view t) {
  // Offsets are kept in 32 bits; a text beyond 4 GiB gets no shadow.
  if (t.size() >= UINT32_MAX / 2) return;
  text_.reserve(t.size());
  // Every piece takes one original byte at least, most two or more: room
  // for the densest case is reserved once (pages never written cost
  // nothing) instead of being copied over and over as the list grows.
  pieces_.reserve(t.size() / 2 + 1);
  std::string folded;
  // A decoded or found code point that is not copied as it stands.
  auto code_point = [&](char32_t cp, std::size_t begin, std::size_t end) {
    folded.clear();
    if (invisible(cp)) {
      add_piece(begin, end, {});
    } else if (cp < 0x80) {
      folded += static_cast<char>(cp);
      add_piece(begin, end, folded);
    } else if (ascii_fold(cp, folded)) {
      add_piece(begin, end, folded);
    } else {
      util::append_utf8(folded, cp);
      add_piece(begin, end, folded);
    }
  };
  std::size_t i = 0;
  while (i < t.size()) {
    const std::size_t run = plain_run_end(t, i);
    text_.append(t, i, run - i);
    i = run;
    if (i >= t.size()) break;
    const char c = t[i];

    // Markup between two pieces of one token goes.
    char32_t escaped = 0;
    if (!text_.empty() && is_token_char(text_.back())) {
      std::size_t j = i;
      for (std::size_t n; j < t.size() && (n = markup_length(t, j)) > 0;) j += n;
      if (j > i && j < t.size() &&
          (is_token_char(t[j]) || (t[j] == '\\' && j + 1 < t.size() && is_ascii_punct(t[j + 1])) ||
           code_escape_at(t, j, escaped) > 0)) {
        add_piece(i, j, {});
        i = j;
        continue;
      }
    }
    if (c == '<') {
      if (const std::size_t n = placeholder_length(t, i)) {
        add_piece(i, i + n, "\x01", false);
        i += n;
        continue;
      }
    } else if (c == '\\') {
      if (const std::size_t n = code_escape_at(t, i, escaped)) {
        code_point(escaped, i, i + n);
        i += n;
        continue;
      }
      if (i + 1 < t.size() && is_ascii_punct(t[i + 1])) {
        add_piece(i, i + 2, t.substr(i + 1, 1));
        i += 2;
        continue;
      }
    } else if (c == '&') {
      char32_t cp = 0;
      if (const std::size_t n = reference_at(t, i, cp)) {
        code_point(cp, i, i + n);
        i += n;
        continue;
      }
    } else if (c == '%') {
      if (i + 2 < t.size() && hex_value(t[i + 1]) >= 0 && hex_value(t[i + 2]) >= 0) {
        const char byte = static_cast<char>(hex_value(t[i + 1]) * 16 + hex_value(t[i + 2]));
        if (byte >= 0x21 && byte <= 0x7E) {
          add_piece(i, i + 3, std::string_view(&byte, 1));
          i += 3;
          continue;
        }
      }
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      std::size_t next = i;
      const char32_t cp = util::decode_utf8(t, next);
      if (next == i) next = i + 1;
      if (cp != util::kReplacement && (invisible(cp) || may_fold_to_ascii(cp))) {
        std::string tmp;
        if (invisible(cp) || ascii_fold(cp, tmp)) {
          code_point(cp, i, next);
          i = next;
          continue;
        }
      }
      text_.append(t, i, next - i);
      i = next;
      continue;
    }
    text_ += c;
    ++i;
  }
}

const Shadow::Piece* Shadow::piece_at_or_before(std::size_t s) const {
  auto it = std::upper_bound(pieces_.begin(), pieces_.end(), s,
                             [](std::size_t v, const Piece& p) { return v < p.s_begin; });
  return it == pieces_.begin() ? nullptr : &*(it - 1);
}

std::size_t Shadow::original_begin(std::size_t begin) const {
  const Piece* p = piece_at_or_before(begin);
  if (p == nullptr) return begin;
  if (begin < p->s_end) return p->o_begin;
  return p->o_end + (begin - p->s_end);
}

std::size_t Shadow::original_end(std::size_t end) const {
  const std::size_t last = end - 1;
  const Piece* p = piece_at_or_before(last);
  if (p == nullptr) return end;
  if (last < p->s_end) return p->o_end;
  return p->o_end + (last - p->s_end) + 1;
}

}  // namespace secrets
