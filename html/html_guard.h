#pragma once
// A guard in front of the HTML parser. gumbo spends time proportional to the
// depth of the open-element stack on many start tags, so hostile pages with
// tens of thousands of unclosed elements would take minutes to parse; and
// formatting elements closed by a block are re-created (attributes copied)
// for each later paragraph, which misnested markup makes quadratic.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace html {

// Open elements deeper than this are not opened by Document::parse.
inline constexpr std::size_t kMaxOpenElements = 1000;

// Scans the markup with a simple model of which elements are open (end tags
// close the nearest matching element within scope; li, dt, dd, option, p,
// tr, td and th close their like; void and raw-text elements never stay
// open). Every start tag that would open an element beyond max_depth is
// turned into text by escaping its "<". Once the model has seen 10,000
// formatting elements re-created (or 8 MB of their start tags), each
// formatting element closed implicitly gets an explicit end tag, which makes
// the parser forget it. Nothing when no change is needed.
std::optional<std::string> limit_nesting(std::string_view html, std::size_t max_depth);

}  // namespace html
