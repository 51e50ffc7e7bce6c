#pragma once
// Unicode helpers shared by every layer: UTF-8 decoding, the White_Space,
// Alphabetic and numeric properties, full lower-casing and NFD (ICU).
#include <cstddef>
#include <string>
#include <string_view>

namespace util {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[pos]; advances pos. An invalid sequence
// yields U+FFFD and advances by one byte.
char32_t decode_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t cp);

bool valid_utf8(std::string_view text);
// How to_valid_utf8 replaces what is not UTF-8.
enum class Utf8Replacement {
  // One U+FFFD per invalid byte (paths, names, stored text).
  each_byte,
  // One U+FFFD per maximal subpart: a truncated but so far valid sequence
  // is replaced as a whole (how fetched pages are decoded).
  maximal_subpart,
};
// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text, Utf8Replacement rule = Utf8Replacement::each_byte);
std::size_t count_code_points(std::string_view text);
// The longest prefix of at most max_cp code points.
std::string_view take_code_points(std::string_view text, std::size_t max_cp);

bool is_white_space(char32_t cp);  // White_Space property
bool is_alphabetic(char32_t cp);  // Alphabetic property
bool is_numeric(char32_t cp);  // general categories Nd, Nl, No
inline bool is_alphanumeric(char32_t cp) { return is_alphabetic(cp) || is_numeric(cp); }

// Removes White_Space characters at both ends.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
bool is_blank(std::string_view text);

// Full lower-case mapping of the root locale (final sigma included).
std::string to_lower(std::string_view text);
// Full upper-case mapping of the root locale.
std::string to_upper(std::string_view text);
// ASCII-only lower-casing.
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);
// Canonical decomposition (NFD).
std::string nfd(std::string_view text);

}  // namespace util
