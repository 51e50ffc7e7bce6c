/*
 * Handles UTF-8 decoding and encoding, validation, repair under two replacement rules, code point
 * counting and truncation, Unicode property tests, trimming, case mapping and NFD. decode_utf8 is
 * the primitive the other routines build on: any invalid sequence yields U+FFFD and moves exactly
 * one byte, so every loop over it makes progress. Property tests answer ASCII directly and ask ICU
 * only above 0x7F. Case mapping and NFD convert to an ICU string only when the text holds a
 * non-ASCII byte.
 */
#include "util/unicode.h"

#include <cstdint>
#include <cstring>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace util {

// The caller must keep pos < s.size(), because s[pos] is read unchecked. Lead bytes C0, C1 and F5
// and above are refused at once. For example, E2 82 AC gives cp 0x2, then (0x2<<6)|0x02 = 0x82,
// then (0x82<<6)|0x2C = 0x20AC, and pos advances by 3.
char32_t decode_utf8(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // A sequence cut off by the end of the text also moves only past its lead byte.
  if (pos + len > s.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    // On a byte that does not continue the sequence, only the lead byte is consumed, so the next
    // call decodes that byte afresh.
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // `min` rejects overlong forms such as E0 80 80, which decodes to 0 < 0x800. The other tests
  // reject values past 0x10FFFF and UTF-16 surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += len;
  return cp;
}

// No range check is made: every value from 0x10000 up takes the four-byte form, so callers pass
// Unicode scalar values.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {
// Length of the valid sequence at pos, or 0 when it is invalid.
std::size_t valid_len(std::string_view s, std::size_t pos) {
  // decode_utf8 returns U+FFFD both for an error and for a real U+FFFD; only the distance advanced
  // (1 byte versus 3) tells them apart.
  std::size_t p = pos;
  const char32_t cp = decode_utf8(s, p);
  if (cp == kReplacement) {
    // A literal U+FFFD is valid (three bytes); a replacement is one byte.
    if (p - pos == 3) return 3;
    return 0;
  }
  return p - pos;
}
}  // namespace

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Eight ASCII bytes at a time.
    if (s.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = valid_len(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

namespace {
// Bytes in the longest start at pos of a well-formed sequence (at least 1):
// the maximal subpart that one replacement covers.
std::size_t maximal_subpart_len(std::string_view s, std::size_t pos) {
  // The second-byte range narrows so that a subpart never extends into an overlong form (E0, F0),
  // a surrogate (ED) or a value past U+10FFFF (F4). A byte that cannot lead keeps len 0 and covers
  // only itself.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  }
  std::size_t good = 1;
  while (good < len && pos + good < s.size()) {
    const auto b = static_cast<unsigned char>(s[pos + good]);
    // Example: F0 9F 98 21 accepts 9F (within 90..BF) and 98, then stops at 21, so three bytes
    // share one U+FFFD.
    if (b < (good == 1 ? lo : 0x80) || b > (good == 1 ? hi : 0xBF)) break;
    ++good;
  }
  return good;
}
}  // namespace

std::string to_valid_utf8(std::string_view s, Utf8Replacement rule) {
  // Valid input is copied unchanged without the byte-wise rebuild.
  if (valid_utf8(s)) return std::string(s);
  std::string out;
  // The extra eight bytes are only headroom; each replaced byte grows to three bytes.
  out.reserve(s.size() + 8);
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out.push_back(s[i++]);
      continue;
    }
    const std::size_t n = valid_len(s, i);
    if (n == 0) {
      append_utf8(out, kReplacement);
      // Example: a trailing E2 82 gives two replacements under each_byte, because 82 alone cannot
      // lead. Under maximal_subpart it gives one, since 82 is in E2's range and the text ends.
      i += rule == Utf8Replacement::maximal_subpart ? maximal_subpart_len(s, i) : 1;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

// Each invalid byte counts as one code point, because decode_utf8 advances one byte on error.
std::size_t count_code_points(std::string_view s) {
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    decode_utf8(s, i);
    ++n;
  }
  return n;
}

// The cut always falls where decode_utf8 stopped, so a valid multibyte sequence is never split;
// max_cp 0 gives an empty view.
std::string_view take_code_points(std::string_view s, std::size_t max_cp) {
  std::size_t i = 0;
  std::size_t n = 0;
  while (i < s.size() && n < max_cp) {
    decode_utf8(s, i);
    ++n;
  }
  return s.substr(0, i);
}

bool is_white_space(char32_t cp) {
  // The ASCII White_Space characters are space and tab through carriage return (0x09–0x0D);
  // characters such as U+00A0 and U+3000 go to ICU.
  if (cp < 0x80) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return u_isUAlphabetic(static_cast<UChar32>(cp));
}

bool is_numeric(char32_t cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  const auto t = u_charType(static_cast<UChar32>(cp));
  // Nl covers letterlike numerals such as Ⅻ, and No covers forms such as ½ and ²; ASCII digits are
  // the only numerals below 0x80.
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t p = i;
    // The decode works on a copy so that i moves only past whitespace. An invalid byte decodes as
    // U+FFFD, which is not whitespace, so trimming stops there.
    const char32_t cp = decode_utf8(s, p);
    if (!is_white_space(cp)) break;
    i = p;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    // The step-back passes at most three continuation bytes, because a code point spans at most
    // four.
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t p = start;
    const char32_t cp = decode_utf8(s, p);
    // p != end means the bytes from start do not decode as one code point ending exactly at end,
    // for example a stray continuation byte; trimming stops rather than guess.
    if (p != end || !is_white_space(cp)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

bool is_blank(std::string_view s) { return trim(s).empty(); }

namespace {
icu::UnicodeString to_icu(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}
std::string from_icu(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}
// This gates the byte-only paths of to_lower, to_upper and nfd.
bool is_ascii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}
}  // namespace

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Only ASCII letters fold; every other byte must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string to_lower(std::string_view s) {
  if (is_ascii(s)) return ascii_lower(s);
  auto u = to_icu(s);
  // With the root locale no language-specific rule applies, so İ lowers to i followed by U+0307.
  u.toLower(icu::Locale::getRoot());
  return from_icu(u);
}

std::string to_upper(std::string_view s) {
  if (is_ascii(s)) {
    std::string out(s);
    for (auto& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  auto u = to_icu(s);
  u.toUpper(icu::Locale::getRoot());
  return from_icu(u);
}

std::string nfd(std::string_view s) {
  if (is_ascii(s)) return std::string(s);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* norm = icu::Normalizer2::getNFDInstance(status);
  // If ICU cannot provide the normaliser or normalising fails, the input comes back unchanged
  // instead of reporting an error.
  if (U_FAILURE(status)) return std::string(s);
  icu::UnicodeString out = norm->normalize(to_icu(s), status);
  if (U_FAILURE(status)) return std::string(s);
  return from_icu(out);
}

}  // namespace util
