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

// One top-level entry of a header exactly as written: its key line and the
// lines that belong to it (indented lines, list items, and the blank and
// comment lines before them), each with its line feed.
struct RawEntry {
  std::string key;  // lower-cased, as in ForeignHeader::fields
  std::string text;
  std::size_t key_at = 0;  // where the key as written begins in `text`
  std::size_t colon = 0;  // and the colon after it
  bool list = false;  // its value is a YAML list, flow or block
  bool one_line = false;  // no line of its value follows the key line
};

// The header of a note written by another tool, read with split_frontmatter
// after setting aside nested maps: `fields` holds every top-level key
// (lower-cased) with its value, in the order first written; a nested map
// is folded into one "{key: value, ...}" text. `raw` holds the same
// header's entries as written, in the order written, and `raw_before` the
// blank and comment lines before the first. `body` is the text after the
// header without the line breaks that begin it; its end stays as written.
struct ForeignHeader {
  notefile::Fields fields;
  std::string body;
  bool has_header = false;
  std::string raw_before;
  std::vector<RawEntry> raw;
};
ForeignHeader read_foreign_header(std::string_view text);

// The distinct #tags written in a body outside code fences and inline code:
// a number sign at the start of a line or after white space, followed by
// letters, digits, `_`, `-` or `/` (not digits only). Without the sign.
std::vector<std::string> inline_tags(std::string_view body);

}  // namespace vault
