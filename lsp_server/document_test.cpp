#include "lsp_server/document.h"

#include <gtest/gtest.h>

namespace lsp_server {
namespace {

// "é" is 2 bytes and 1 UTF-16 unit, "語" 3 bytes and 1 unit, "😀" 4 bytes
// and 2 units (a surrogate pair).
constexpr std::string_view kMixed = "a\xC3\xA9\xE8\xAA\x9E\xF0\x9F\x98\x80z\nsecond";

TEST(DocumentPositions, Utf16UnitsBecomeBytesAndBack) {
  struct Case {
    Position position;
    std::size_t offset;
  };
  const Case cases[] = {
      {{0, 0}, 0},  // a
      {{0, 1}, 1},  // é
      {{0, 2}, 3},  // 語
      {{0, 3}, 6},  // 😀, its high surrogate
      {{0, 5}, 10},  // z, after the pair
      {{0, 6}, 11},  // the line's end
      {{1, 0}, 12}, {{1, 6}, 18},  // the text's end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offset_of(kMixed, c.position), c.offset) << c.position.line << ":" << c.position.character;
    EXPECT_EQ(position_of(kMixed, c.offset), c.position) << c.offset;
  }
}

TEST(DocumentPositions, PositionsThatNameNoCharacterAreClampedToABoundary) {
  // Inside the surrogate pair: never inside the emoji's four bytes.
  EXPECT_EQ(offset_of(kMixed, {0, 4}), 10u);
  // An offset inside a multibyte sequence counts that character whole.
  EXPECT_EQ(position_of(kMixed, 7), (Position{0, 5}));
  // Past the line's end: the line's end, before its line feed.
  EXPECT_EQ(offset_of(kMixed, {0, 40}), 11u);
  EXPECT_EQ(offset_of(kMixed, {1, 40}), kMixed.size());
  // Past the last line, and past the text.
  EXPECT_EQ(offset_of(kMixed, {7, 0}), kMixed.size());
  EXPECT_EQ(position_of(kMixed, 500), (Position{1, 6}));
  // A CR LF line ends before its carriage return: an edit there would part the pair.
  constexpr std::string_view crlf = "ab\r\ncd\r\n";
  EXPECT_EQ(offset_of(crlf, {0, 9}), 2u);
  EXPECT_EQ(offset_of(crlf, {1, 2}), 6u);
  EXPECT_EQ(offset_of(crlf, {2, 0}), 8u);
  EXPECT_EQ(position_of(crlf, 4), (Position{1, 0}));
}

TEST(DocumentPositions, RangesOfLinksAfterNonAsciiTextCountUtf16Units) {
  const std::string text = "\xF0\x9F\x98\x80 \xE8\xAA\x9E [[Caf\xC3\xA9]] x";
  const auto links = document_links(text);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].target, "Caf\xC3\xA9");
  const Range r = range_of(text, links[0].begin, links[0].end);
  EXPECT_EQ(r.start, (Position{0, 5}));
  EXPECT_EQ(r.end, (Position{0, 13}));
  // A position in the link, given in UTF-16 units, finds it.
  EXPECT_TRUE(link_at(text, offset_of(text, {0, 8})).has_value());
  EXPECT_FALSE(link_at(text, offset_of(text, {0, 2})).has_value());
}

std::vector<std::string> targets(std::string_view text) {
  std::vector<std::string> out;
  for (const DocLink& l : document_links(text)) out.push_back(l.target);
  return out;
}

TEST(DocumentCode, LinksInFencesAndInlineCodeAreNotLinks) {
  struct Case {
    const char* name;
    std::string_view text;
    std::vector<std::string> links;
  };
  const Case cases[] = {
      {"backtick fence", "[[a]]\n```\n[[b]] [c](c.md)\n```\n[[d]]\n", {"a", "d"}},
      {"tilde fence", "~~~md\n[[b]]\n~~~\n[[d]]\n", {"d"}},
      {"indented fence", "  ```\n[[b]]\n  ```\n[[d]]\n", {"d"}},
      {"tildes do not close backticks", "```\n~~~\n[[b]]\n```\n[[d]]\n", {"d"}},
      {"a shorter run does not close a longer fence", "````\n```\n[[b]]\n````\n[[d]]\n", {"d"}},
      {"a fence line with words does not close it", "```\n```js\n[[b]]\n```\n[[d]]\n", {"d"}},
      {"an unclosed fence runs to the end", "[[a]]\n```\n[[b]]\n\n[[c]]\n", {"a"}},
      {"inline code", "`[[b]]` and [[d]] and `[c](c.md)`\n", {"d"}},
      {"a longer backtick run", "``a ` [[b]]`` [[d]]\n", {"d"}},
      {"an unmatched backtick is text", "a ` [[d]]\n", {"d"}},
      {"a fence's opening line is no prose", "``` [[d]]\n", {}},
      {"inline triple backticks on a line", "x ```[[b]]``` [[d]]\n", {"d"}},
      {"CR LF fences", "```\r\n[[b]]\r\n```\r\n[[d]]\r\n", {"d"}},
  };
  for (const Case& c : cases) EXPECT_EQ(targets(c.text), c.links) << c.name;
}

TEST(DocumentCode, NoLinkUnderTheCursorInCode) {
  const std::string_view text = "`[[b]]` [[d]]\n```\n[[e]]\n```\n";
  EXPECT_FALSE(link_at(text, 3).has_value());
  EXPECT_EQ(link_at(text, 10)->target, "d");
  EXPECT_FALSE(link_at(text, 20).has_value());
}

TEST(DocumentCode, HeadingsInFencesAreNotHeadings) {
  const auto found = headings("# Title\n```sh\n# a comment\n```\n## Real\n~~~\n# unclosed\n");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].text, "Title");
  EXPECT_EQ(found[1].text, "Real");
  EXPECT_EQ(found[1].line, 4);
}

TEST(DocumentCode, NoCompletionInCode) {
  struct Case {
    std::string_view text;
    bool offered;
  };
  const Case cases[] = {
      {"see [[Ta", true},
      {"```\nsee [[Ta", false},
      {"```py\n#inc", false},
      {"~~~\n](no", false},
      {"```\nx\n```\nsee [[Ta", true},
      {"`[[Ta` x", false},
      {"`#tag` x", false},
      {"`x` #ta", true},
  };
  for (const Case& c : cases) {
    // The cursor after the last "a" or "c" or "o" typed: in the first case
    // at the end, in "`[[Ta` x" inside the code span.
    const std::size_t at = c.text.find_last_of("aco") + 1;
    EXPECT_EQ(completion_site(c.text, at).has_value(), c.offered) << c.text;
  }
}

TEST(DocumentCompletion, SitesAfterNonAsciiTextStartAtTheirBytes) {
  const std::string text = "\xF0\x9F\x98\x80 [[Caf\xC3\xA9#Ent";
  const auto site = completion_site(text, text.size());
  ASSERT_TRUE(site.has_value());
  EXPECT_EQ(site->kind, CompletionSite::Kind::WikiHeading);
  EXPECT_EQ(site->note, "Caf\xC3\xA9");
  EXPECT_EQ(site->typed, "Ent");
  EXPECT_EQ(position_of(text, site->begin), (Position{0, 10}));
}

}  // namespace
}  // namespace lsp_server
