#pragma once
// The YAML side of header values: which plain values a YAML reader would
// take for something other than the same text, and the quoted and block
// forms other tools write.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace notefile {

// True when a YAML reader (1.2, or 1.1 as PyYAML reads it) would not read
// `key: value` back as the string `value`: an indicator at the start, a
// comment or mapping separator inside, white space at either end, a line
// break, tab or non-printable character, or a null, boolean, number or date.
// Fields whose values are meant as dates or numbers (`ingested`,
// `credibility`, ...) may stay dates and numbers.
bool yaml_misreads_plain(std::string_view key, std::string_view value);

// True when the value contains a character that only a double-quoted YAML
// string can carry (line breaks, control characters).
bool needs_escapes(std::string_view value);

// The value as a double-quoted YAML string with every needed escape.
std::string yaml_double_quoted(std::string_view value);

// The value of a double-quoted YAML string given without its quotes, or
// nothing when it is not a well-formed one (an unescaped quote inside, an
// unknown escape).
std::optional<std::string> decode_double_quoted(std::string_view inner);

// The value of a single-quoted YAML string given without its quotes (each
// doubled quote is one quote).
std::string decode_single_quoted(std::string_view inner);

// A block scalar header (`|`, `>-`, `|2+`, optionally followed by a
// comment), or nothing.
struct BlockHeader {
  bool folded = false;
  char chomp = 0;  // '-', '+' or 0 for clip
  int indent = 0;  // explicit indentation indicator, 0 when absent
};
std::optional<BlockHeader> block_header(std::string_view value);

// The value of a block scalar whose content lines (as in the file, line
// feeds removed, carriage returns allowed) follow a key line indented by
// `parent_indent` spaces. `used` is set to the number of lines that belong
// to the scalar (trailing blank lines included); 0 when none is more
// indented than the key.
std::string read_block_scalar(const BlockHeader& header, std::span<const std::string_view> lines,
                              std::size_t parent_indent, std::size_t& used);

}  // namespace notefile
