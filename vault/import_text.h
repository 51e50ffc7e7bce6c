#pragma once
// Reading another tool's note file: its bytes as text, its header fields in
// the order written, and the #tags written inline in its body.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "notefile/note_format.h"

namespace vault {

struct DecodedText {
  std::string text;  // UTF-8, without a byte-order mark
  std::string encoding;  // "utf-8", "utf-16le", "utf-16be" or "windows-1252"
};

// The text of a note file: UTF-8 (a byte-order mark dropped), UTF-16 with a
// byte-order mark, or Windows-1252/Latin-1 when the header declares it
// (`encoding:` or `charset:`). Anything else, and text holding NUL bytes,
// is refused with the reason.
std::expected<DecodedText, std::string> decode_note_bytes(std::string_view bytes);

// The header of a note written by another tool, read with split_frontmatter
// after setting aside nested maps: `fields` holds every top-level key
// (lower-cased) with its value, in the order first written; a nested map
// is folded into one "{key: value, ...}" text. `body` as split_frontmatter
// gives it.
struct ForeignHeader {
  notefile::Fields fields;
  std::string body;
  bool has_header = false;
};
ForeignHeader read_foreign_header(std::string_view text);

// The distinct #tags written in a body, as notefile::inline_tags finds them
// for every note.
std::vector<std::string> inline_tags(std::string_view body);

}  // namespace vault
