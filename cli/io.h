#pragma once
// Writing to the standard streams. Results go to standard output; help,
// failures and warnings to standard error.
#include <string_view>

namespace cli {

void out(std::string_view text);
void err(std::string_view text);
// One warning line on standard error: "vorna-quelm: {}" and a line feed.
void warn(std::string_view message);

}  // namespace cli
