#include "clip/content_score.h"

#include <gtest/gtest.h>

#include <string>

#include "clip/extract_content.h"
#include "clip/markdown.h"

namespace clip {
namespace {

std::string paragraphs(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += "<p>Paragraph " + std::to_string(i) +
           " of the story, with commas, clauses, and enough words to count as prose here.</p>";
  }
  return out;
}

// A lead written as a plain div beside the scored story block joins it, as
// a paragraph beside it would; a short or link-heavy one does not.
TEST(MainBlocks, PlainDivSiblingsOfTheBestBlockJoinIt) {
  const std::string page =
      "<body><div class='wrap'>"
      "<div class='lead'>The lead of the story, written as a div of its own, long enough to be taken for "
      "prose by anyone who reads it.</div>"
      "<div class='note'>Short note</div>"
      "<div class='links'><a href='/a'>One other story with a long headline</a> <a href='/b'>and another "
      "one here too</a></div>"
      "<div class='text'>" +
      paragraphs(6) + "</div></div></body>";
  const std::string md = html_to_markdown(extract_main_content(page).html);
  EXPECT_NE(md.find("The lead of the story"), std::string::npos) << md;
  EXPECT_NE(md.find("Paragraph 5"), std::string::npos) << md;
  EXPECT_EQ(md.find("Short note"), std::string::npos) << md;
  EXPECT_EQ(md.find("One other story"), std::string::npos) << md;
}

// A how-to written as one block per step: the steps score alike, and the
// block holding them all is the article, not the best step alone.
TEST(MainBlocks, AnArticleSplitIntoLikeBlocksIsTakenWhole) {
  std::string page = "<body><div class='col'>";
  for (int i = 0; i < 6; ++i) {
    page += "<div class='step'><div class='content'><span>Step " + std::to_string(i) + "</span><p>";
    page += i == 0 ? "The first step, longer than the rest, says what you need, where to get it, how long it "
                     "takes, and why the result, once done, keeps for years."
                   : "Cut the foam, soak it, and set the plant in it, firmly but gently, then wait a while.";
    page += "</p></div></div>";
  }
  page +=
      "</div><div class='rail'><p>Buy our kit today, with free delivery, gift wrap, and a "
      "card.</p></div></body>";
  const std::string md = html_to_markdown(extract_main_content(page).html);
  EXPECT_NE(md.find("The first step"), std::string::npos) << md;
  EXPECT_NE(md.find("Step 5"), std::string::npos) << md;
  EXPECT_EQ(md.find("Buy our kit"), std::string::npos) << md;
}

}  // namespace
}  // namespace clip
