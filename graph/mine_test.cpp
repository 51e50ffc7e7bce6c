#include "graph/mine.h"

#include <gtest/gtest.h>

#include "util/json.h"

namespace graph {
namespace {

constexpr const char* kPath = "concept/estate-map.md";

std::string json_of(std::string_view text, bool exists = true) {
  return util::dump(mine_to_json(parse_mine(text), exists, kPath));
}

TEST(MineText, MissingNoteGivesTheHintWhateverTheMap) {
  const MineMap map = parse_mine("## A\n- x\n");
  EXPECT_EQ(mine_to_text(map, false, kPath),
            "no estate map yet \xE2\x80\x94 write concept/estate-map.md (## group / - member / ## links / - "
            "A -> B),\n"
            "or see the machine layer with `vorna quelm graph --scan`\n");
  EXPECT_EQ(
      json_of("", false),
      R"({"version":1,"kind":"curated","exists":false,"note":"concept/estate-map.md","groups":[],"nodes":[],"edges":[]})");
}

TEST(MineText, EmptyNoteGivesOnlyTheHeader) {
  EXPECT_EQ(mine_to_text(parse_mine(""), true, kPath),
            "0 programs in 0 groups, 0 links \xE2\x80\x94 concept/estate-map.md\n");
}

TEST(MineText, HeaderCountsAndGroupLines) {
  const std::string note =
      "# Estate\n"
      "- api\n"
      "## Core\n"
      "- db \xE2\x80\x94 the store\n"
      "- api\n"
      "## Empty\n"
      "## Links\n"
      "- api -> db : reads\n"
      "- web -> api\n";
  EXPECT_EQ(mine_to_text(parse_mine(note), true, kPath),
            "3 programs in 3 groups, 2 links \xE2\x80\x94 concept/estate-map.md\n"
            "  (ungrouped): api\n"
            "  Core: db, api\n"
            "  Empty: \n");
  // "api" is listed twice but emitted once, with its first group; "web"
  // appears only in a link.
  EXPECT_EQ(json_of(note),
            R"({"version":1,"kind":"curated","exists":true,"note":"concept/estate-map.md",)"
            R"("groups":[{"name":""},{"name":"Core"},{"name":"Empty"}],)"
            R"("nodes":[{"id":"api","name":"api","group":"","note":null},)"
            R"({"id":"db","name":"db","group":"Core","note":"the store"},)"
            R"({"id":"web","name":"web","group":"","note":null}],)"
            R"("edges":[{"from":"api","to":"db","label":"reads"},{"from":"web","to":"api","label":null}]})");
}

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
    const MineMap m = parse_mine(std::string("## links\n- ") + c.item + "\n");
    SCOPED_TRACE(c.item);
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
    const MineMap m = parse_mine(std::string("## G\n") + c.line);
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
  ASSERT_EQ(m.groups.size(), 3u);
  EXPECT_EQ(m.groups[0].first, "");
  EXPECT_EQ(m.groups[1].first, "Links:");
  EXPECT_EQ(m.groups[1].second[0].name, "b -> c");
  EXPECT_EQ(m.groups[2].first, "links and more");
  ASSERT_EQ(m.groups[2].second.size(), 2u);  // "##NoSpace" is prose
  EXPECT_TRUE(m.links.empty());
}

TEST(MineParse, FrontmatterFencesAndCrLfAreOrdinaryLines) {
  const MineMap m = parse_mine(
      "---\r\ntags:\r\n  - draft\r\n---\r\n```\r\n## Fenced\r\n- inside\r\n```\r\n## Same\r\n## Same\r\n- "
      "last");
  ASSERT_EQ(m.groups.size(), 4u);
  EXPECT_EQ(m.groups[0].first, "");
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
