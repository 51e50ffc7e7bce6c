/*
 * Checks yaml_escape against a table: inner quotes are escaped only when a leading quote forces
 * quoting, and a colon quotes the text even when it holds a backslash.
 */
#include "cli/quelm_clip_mode.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(YamlEscape, QuotesOnlyColonsAndLeadingBracketsOrQuotes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"Plain title", "Plain title"},
      {"Ratio: 2", "\"Ratio: 2\""},
      {"a:b", "\"a:b\""},
      {"[draft] notes", "\"[draft] notes\""},
      {"say \"hi\" twice", "say \"hi\" twice"},
      {"\"Quoted\" start", "\"\\\"Quoted\\\" start\""},
      {"C:\\path", "\"C:\\path\""},  // backslashes stay as they are
      {"- dash # hash", "- dash # hash"},
  };
  for (const auto& c : cases) EXPECT_EQ(yaml_escape(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace cli
