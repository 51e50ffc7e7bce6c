#pragma once
// The note file format: a frontmatter header block between two `---` lines,
// an empty line, then the body. Composed here and read back here.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace notefile {

// Header fields in the order they are written.
using Fields = std::vector<std::pair<std::string, std::string>>;

// The whole note text: `---`, one "key: value" line per field with a
// non-empty value (quoted when needed), `---`, an empty line and the body,
// joined by line feeds; no line feed is added after the body.
std::string compose_note(const Fields& fields, std::string_view body);

struct Frontmatter {
  std::map<std::string, std::string> header;  // lowercased key -> value
  std::string body;
};

// Reads the header back (lists joined by ", ", last occurrence of a key wins)
// and the body with its surrounding line breaks removed. A text without a
// complete header block is all body, unchanged.
Frontmatter split_frontmatter(std::string_view text);

// The header fields in the order of their first occurrence, each with its
// last value (keys lowercased, lists joined by ", "), and the body; as
// split_frontmatter reads them. `present` tells whether the text began
// with a complete header block; `all_fields` that every line of that block
// that starts at its first column is blank, a comment, a list item or
// holds a colon (so a block of plain text between two rules is not one).
struct HeaderBlock {
  Fields fields;
  std::string body;
  bool present = false;
  bool all_fields = false;
};
HeaderBlock read_header(std::string_view text);

// One header value as written after its key: quoted values lose their
// quotes (this program's double-quoted form with only its quotes escaped,
// YAML's escapes in other double-quoted values, doubled quotes in
// single-quoted ones); anything else is returned as it is.
std::string read_scalar(std::string_view text);

// Removes one pair of surrounding double or single quotes and turns every
// backslash-double-quote inside into a double quote.
std::string unquote(std::string_view text);

}  // namespace notefile
