#pragma once
#include <string>
#include <string_view>

namespace util {

// The quoted form used in messages: double quotes around the text, with `"`
// and `\` escaped, \n \r \t \0 spelled out and every other invisible or
// unassigned character written as \u{hex}.
std::string quoted(std::string_view text);

}  // namespace util
