#pragma once
// Decoding a web page's bytes to UTF-8 by the character set it declares:
// a byte-order mark first, then the charset parameter of its content type,
// then a meta charset (or http-equiv content type) within its first 1,024
// bytes; UTF-8 when none is declared or ICU does not know the name.
// Bytes that are valid UTF-8 throughout are taken as UTF-8 whatever is
// declared (a re-encoded page keeps its old declaration). Invalid
// sequences become U+FFFD.
#include <string>
#include <string_view>

namespace util {

// The declared character set name, lower-cased; empty when none.
std::string declared_charset(std::string_view bytes, std::string_view content_type);

std::string decode_page(std::string_view bytes, std::string_view content_type);

}  // namespace util
