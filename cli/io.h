#pragma once
// Writing to the standard streams. Results go to standard output; help,
// failures and warnings to standard error.
#include <string>
#include <string_view>

namespace cli {

void out(std::string_view text);
void err(std::string_view text);
// One warning line on standard error: "vorna-quelm: {}" and a line feed.
void warn(std::string_view message);

// A field of a line of text output (a path, a title, a tag, a link) taken
// from notes or file names: its control characters escaped, so that a line
// feed or tab in it cannot forge lines or columns and no escape sequence
// reaches a terminal.
std::string field(std::string_view text);

}  // namespace cli
