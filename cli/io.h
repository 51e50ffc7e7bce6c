#pragma once
// Writing to the standard streams. Results go to standard output; help,
// failures and warnings to standard error.
#include <string>
#include <string_view>
#include <vector>

namespace cli {

void out(std::string_view text);
void err(std::string_view text);
// One warning line on standard error: "vorna-quelm: {}" and a line feed.
void warn(std::string_view message);

// A field of a line of text output (a path, a title, a tag, a link) taken
// from notes or file names: shown as JSON shows it (every key as its
// placeholder: secrets::shown), its control characters escaped, so that a
// line feed or tab in it cannot forge lines or columns and no escape
// sequence reaches a terminal.
std::string field(std::string_view text);
// field() of each text, for the cost of one redaction of them all when none
// holds a key (a listing of many notes).
std::vector<std::string> fields(const std::vector<std::string_view>& texts);

}  // namespace cli
