#pragma once
// File-name stems for new notes.
#include <string>
#include <string_view>

namespace notefile {

// The title decomposed (NFD) with its combining marks dropped, lowercased,
// its alphanumeric runs joined by hyphens, cut to 80 code points and to
// 240 bytes (at a character boundary), so that a file name made from it
// fits the usual 255-byte limit with a "-N" counter;
// "untitled" when nothing is left.
std::string slug(std::string_view title);

}  // namespace notefile
