/*
 * Checks parse_mine on small notes. The tests cover where the links section ends, the link and
 * member item grammar through tables of cases, which lines count as headings, and that
 * frontmatter, code fences and CRLF get no special treatment. Each table case is wrapped under a
 * heading, so its result lands either in the links or in one known group.
 */
#include "graph/mine.h"

#include <gtest/gtest.h>

namespace graph {
namespace {

// "LINKS" opens the links section because the match ignores case, and "## Tools" returns to
// ordinary groups.
TEST(MineParse, LinksSectionEndsAtTheNextHeading) {
  const MineMap m = parse_mine("## LINKS\n- a -> b : calls\n## Tools\n- x\n");
  ASSERT_EQ(m.links.size(), 1u);
  EXPECT_EQ(m.links[0].from, "a");
  EXPECT_EQ(m.links[0].to, "b");
  EXPECT_EQ(m.links[0].label, "calls");
  ASSERT_EQ(m.groups.size(), 1u);
  EXPECT_EQ(m.groups[0].first, "Tools");
  ASSERT_EQ(m.groups[0].second.size(), 1u);
  EXPECT_EQ(m.groups[0].second[0].name, "x");
}

TEST(MineParse, LinkLines) {
  struct Case {
    const char* item;
    const char* from;  // nullptr: the line is dropped
    const char* to;
    std::optional<std::string> label;
  };
  // In the rows "a -> b :" and "a -> b : ", trimming leaves no " : " to split on, so the colon
  // stays in `to` and there is no label. "a b : label" has a label but no arrow, so it is dropped.
  const Case cases[] = {
      {"a \xE2\x86\x92 b", "a", "b", std::nullopt},
      {"a \xE2\x86\x92 b -> c", "a \xE2\x86\x92 b", "c", std::nullopt},
      {"a -> b : x : y", "a", "b", "x : y"},
      {"a -> b :", "a", "b :", std::nullopt},
      {"a -> b : ", "a", "b :", std::nullopt},
      {"a->b", "a", "b", std::nullopt},
      {"a -> ", nullptr, nullptr, std::nullopt},
      {"-> b", nullptr, nullptr, std::nullopt},
      {"a b", nullptr, nullptr, std::nullopt},
      {"a b : label", nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    // Every item is placed under "## links", so it is parsed as a link and never as a member.
    const MineMap m = parse_mine(std::string("## links\n- ") + c.item + "\n");
    SCOPED_TRACE(c.item);
    // A null `from` means the item must produce no link at all.
    if (!c.from) {
      EXPECT_TRUE(m.links.empty());
      continue;
    }
    ASSERT_EQ(m.links.size(), 1u);
    EXPECT_EQ(m.links[0].from, c.from);
    EXPECT_EQ(m.links[0].to, c.to);
    EXPECT_EQ(m.links[0].label, c.label);
  }
}

TEST(MineParse, MemberLines) {
  struct Case {
    const char* line;
    const char* name;  // nullptr: not a member
    std::optional<std::string> note;
  };
  const Case cases[] = {
      {"- api \xE2\x80\x94 the public gateway", "api", "the public gateway"},
      {"- api - gateway", "api - gateway", std::nullopt},
      {"- api \xE2\x80\x94gateway", "api \xE2\x80\x94gateway", std::nullopt},
      {"- a \xE2\x80\x94 b \xE2\x80\x94 c", "a", "b \xE2\x80\x94 c"},
      {"      - nested", "nested", std::nullopt},
      {"\xC2\xA0- nbsp-indented\xE2\x80\x83", "nbsp-indented", std::nullopt},
      {"  - draft", "draft", std::nullopt},
      {"* star", nullptr, std::nullopt},
      {"+ plus", nullptr, std::nullopt},
      {"-dash", nullptr, std::nullopt},
      {"-", nullptr, std::nullopt},
      {"prose - with hyphen", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The line has no trailing line feed, so the last line of the text is parsed too.
    const MineMap m = parse_mine(std::string("## G\n") + c.line);
    // The heading always makes exactly one group, even when the line under test adds no member.
    ASSERT_EQ(m.groups.size(), 1u);
    if (!c.name) {
      EXPECT_TRUE(m.groups[0].second.empty());
      continue;
    }
    ASSERT_EQ(m.groups[0].second.size(), 1u);
    EXPECT_EQ(m.groups[0].second[0].name, c.name);
    EXPECT_EQ(m.groups[0].second[0].note, c.note);
  }
}

TEST(MineParse, HeadingsOnlyAtLevelTwoAndOnlyExactLinksOpensLinks) {
  const MineMap m =
      parse_mine("# Title\n### Sub\n- a\n## Links:\n- b -> c\n## links and more\n- d\n##NoSpace\n- e\n");
  // "# Title" and "### Sub" are not headings, so "a" lands in the implicit "" group. "Links:" and
  // "links and more" do not equal "links", so they become ordinary groups.
  ASSERT_EQ(m.groups.size(), 3u);
  EXPECT_EQ(m.groups[0].first, "");
  EXPECT_EQ(m.groups[1].first, "Links:");
  // Outside the links section an arrow line is just a member name.
  EXPECT_EQ(m.groups[1].second[0].name, "b -> c");
  EXPECT_EQ(m.groups[2].first, "links and more");
  // Both "d" and "e" end up in "links and more".
  ASSERT_EQ(m.groups[2].second.size(), 2u);  // "##NoSpace" is prose
  EXPECT_TRUE(m.links.empty());
}

TEST(MineParse, FrontmatterFencesAndCrLfAreOrdinaryLines) {
  const MineMap m = parse_mine(
      "---\r\ntags:\r\n  - draft\r\n---\r\n```\r\n## Fenced\r\n- inside\r\n```\r\n## Same\r\n## Same\r\n- "
      "last");
  // The groups are the implicit one, "Fenced", and two "Same".
  ASSERT_EQ(m.groups.size(), 4u);
  EXPECT_EQ(m.groups[0].first, "");
  // The frontmatter's "  - draft" list item is read as a member of the implicit group.
  EXPECT_EQ(m.groups[0].second[0].name, "draft");
  EXPECT_EQ(m.groups[1].first, "Fenced");
  EXPECT_EQ(m.groups[1].second[0].name, "inside");
  // Two headings with the same text stay two groups.
  EXPECT_EQ(m.groups[2].first, "Same");
  EXPECT_TRUE(m.groups[2].second.empty());
  EXPECT_EQ(m.groups[3].second[0].name, "last");
}

}  // namespace
}  // namespace graph
