#pragma once
#include <string>
#include <string_view>

namespace util {

// The quoted form used in messages: double quotes around the text, with `"`
// and `\` escaped, \n \r \t \0 spelled out and every other invisible or
// unassigned character written as \u{hex}.
std::string quoted(std::string_view text);

// The text with its control characters (C0, DEL, C1, and the line and
// paragraph separators) escaped as `quoted` escapes them — \n, \t,
// \u{1b} — and nothing else changed, no quotes added: user text placed in
// a message or an output line keeps it one line without control bytes.
// An invalid byte shows as U+FFFD.
std::string escape_controls(std::string_view text);

// The same characters each replaced by a space: for values (a clipped
// page's title, say) stored and shown as plain one-line text.
std::string controls_to_spaces(std::string_view text);

}  // namespace util
