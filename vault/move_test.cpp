#include "vault/move.h"

#include <gtest/gtest.h>

namespace {

TEST(RewriteWikilinks, ReplacesOnlyChosenTargetsKeepingHeadingAndAlias) {
  const auto to_new = [](std::string_view name) -> std::optional<std::string> {
    if (name == "Old" || name == "old") return std::string("new-name");
    return std::nullopt;
  };
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"see [[Old]] now", "see [[new-name]] now"},
      {"[[Old#Part two|the old one]]", "[[new-name#Part two|the old one]]"},
      {"[[ Old |x]] and [[Other]]", "[[ new-name |x]] and [[Other]]"},
      {"[[old]][[Old#h]]", "[[new-name]][[new-name#h]]"},
      {"```\n[[Old]]\n```\n[[Old]]", "```\n[[Old]]\n```\n[[new-name]]"},
      {"no links\r\nat all\n", "no links\r\nat all\n"},
      {"[[Old]", "[[Old]"},
      {"---\nsupersedes: [[Old]]\n---\n\nbody", "---\nsupersedes: [[new-name]]\n---\n\nbody"},
  };
  for (const auto& c : cases) EXPECT_EQ(vault::rewrite_wikilinks(c.in, to_new), c.want) << c.in;
}

}  // namespace
