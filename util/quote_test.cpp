/*
 * Checks escape_controls and controls_to_spaces on the same inputs, so each case shows the two
 * styles side by side.
 */
#include "util/quote.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(EscapeControls, SpellsControlsAsTheQuotedFormDoes) {
  const struct {
    // The cases cover controls both functions handle and text left alone (quotes, backslash,
    // non-ASCII, zero-width and no-break spaces). They also cover a 0xFF byte that becomes U+FFFD
    // either way.
    std::string in, escaped, spaced;
  } cases[] = {
      {"plain name — ünïcode, \"quotes\" and \\ stay", "plain name — ünïcode, \"quotes\" and \\ stay",
       "plain name — ünïcode, \"quotes\" and \\ stay"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd", "a b c d"},
      {std::string("nul\0x", 5), "nul\\0x", "nul x"},
      {"\x1b]52;c;aGk=\x07", "\\u{1b}]52;c;aGk=\\u{7}", " ]52;c;aGk= "},
      {"del\x7f c1\xc2\x9b", "del\\u{7f} c1\\u{9b}", "del  c1 "},
      {"line\u2028sep", "line\\u{2028}sep", "line sep"},
      // Invisible but not controls: left as they are.
      {"zero\u200bwidth\u00a0space", "zero\u200bwidth\u00a0space", "zero\u200bwidth\u00a0space"},
      {"bad\xff byte", "bad\uFFFD byte", "bad\uFFFD byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_controls(c.in), c.escaped) << c.in;
    EXPECT_EQ(controls_to_spaces(c.in), c.spaced) << c.in;
  }
}

}  // namespace
}  // namespace util
