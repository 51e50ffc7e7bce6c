/*
 * Tests the lexical path helpers against fixed inputs: `normalize` through a table of input and
 * expected string, and `path_equal`, `is_under` and `relative_under` through direct expectations.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(Normalize, IsLexical) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/../c/./d", "/a/c/d"}, {"../x", "../x"},  {"/..", "/.."},
      {"/../a", "/../a"},          {"/a/..", "/"},    {"a//b///", "a/b"},
      {"./a/./b/.", "a/b"},        {"a/../..", ".."}, {"a/..", ""},
      {"../../x", "../../x"},  // a kept ".." is never cancelled by another
      {"/a/b/../../..", "/.."},    {"/", "/"},        {"", ""},
  };
  // The `<< in` tags a failing expectation with its input, since one test walks every case of the
  // table.
  for (const auto& [in, want] : cases) EXPECT_EQ(core::normalize(in).string(), want) << in;
}

TEST(ComponentCompare, IgnoresSeparatorNoise) {
  EXPECT_TRUE(core::path_equal("/a//b/", "/a/b"));
  EXPECT_TRUE(core::path_equal("/a/./b", "/a/b"));
  EXPECT_FALSE(core::path_equal("/a/b", "a/b"));
  // No ".." is resolved, so "/a/b/.." keeps the components /, a, b, .. and differs from "/a".
  EXPECT_FALSE(core::path_equal("/a/b/..", "/a"));  // lexical, ".." kept

  EXPECT_TRUE(core::is_under("/w/a/x", "/w/a"));
  EXPECT_TRUE(core::is_under("/w/a", "/w/a/"));
  // Components are compared whole: "ab" is not the component "a", although "/w/a" is a byte prefix
  // of "/w/ab".
  EXPECT_FALSE(core::is_under("/w/ab", "/w/a"));  // not a byte prefix test
  EXPECT_FALSE(core::is_under("/w", "/w/a"));
  EXPECT_TRUE(core::is_under("/anything", "/"));

  EXPECT_EQ(core::relative_under("/w/a//x/y/", "/w/a"), "x/y");
  EXPECT_EQ(core::relative_under("/w/a", "/w/a"), "");
  EXPECT_FALSE(core::relative_under("/w/b", "/w/a"));
}

}  // namespace
