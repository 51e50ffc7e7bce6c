#pragma once
// Changes to a note's text that leave the rest of it as it was: its body
// replaced, text added at either end, the section under one heading
// replaced, header fields set or removed.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace notefile {

// The body (everything after the header block and the blank lines that
// follow it) replaced; the header block kept byte for byte.
std::string with_body(std::string_view text, std::string_view body);
// The text with `added` after the body's last line, a blank line between.
std::string with_appended(std::string_view text, std::string_view added);
// The text with `added` before the body's first line, a blank line between.
std::string with_prepended(std::string_view text, std::string_view added);

// The lines under the one heading whose text is `heading` (written with or
// without its leading #s; with them, only a heading of that level answers),
// up to the next heading of the same or a higher level, replaced by
// `content`. Headings inside fenced code blocks are not headings. Fails
// with why when no heading or several answer.
std::expected<std::string, std::string> with_section(std::string_view text, std::string_view heading,
                                                     std::string_view content);

// A header field to set (a value) or remove (none). Keys compare
// ASCII-case-insensitively with the header's own.
using FieldChange = std::pair<std::string, std::optional<std::string>>;

// The header with each change made: a field set in place of its line (and
// the list items or indented lines under it), or added before the closing
// rule; a field removed with those lines. A text without a header block
// gets one when a field is set.
std::string with_fields(std::string_view text, const std::vector<FieldChange>& changes);

}  // namespace notefile
