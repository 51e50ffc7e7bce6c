#pragma once
// The note file format: a frontmatter header block between two `---` lines,
// an empty line, then the body. Composed here and read back here.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vault {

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

// Removes one pair of surrounding double or single quotes and turns every
// backslash-double-quote inside into a double quote.
std::string unquote(std::string_view text);

}  // namespace vault
