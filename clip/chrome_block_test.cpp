#include "clip/chrome_block.h"

#include <gtest/gtest.h>

#include <string>

#include "clip/extract_content.h"
#include "clip/markdown.h"
#include "clip/strip_junk.h"

namespace clip {
namespace {

const std::string kStory =
    "<p>The council met on Tuesday, and after a long debate, it voted to keep the old bridge open.</p>"
    "<p>Residents had asked for years, in letters and at meetings, for the crossing to stay.</p>";

std::string links(int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += "<a href='/u/" + std::to_string(i) + "'>reader" + std::to_string(i) + "</a>, ";
  return out;
}

// Three more paragraphs of the story: a run of them is what tells an
// article from an index page of teasers.
const std::string kRun =
    "<p>The vote came late in the evening, after three hours of speeches from residents, traders and the "
    "mayor.</p>"
    "<p>Engineers had said the bridge could carry traffic for another twenty years with some careful "
    "repairs.</p>"
    "<p>The works will start in the spring and close one lane at a time, so that the crossing stays open all "
    "year.</p>";

// count cards whose headline links to another page, each with a summary.
std::string teasers(int count, const char* href = "/story/") {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += "<li><div class='card'><h3><a href='" + std::string(href) + std::to_string(i) +
           "'>Other headline " + std::to_string(i) + "</a></h3><p>A line of summary for it.</p></div></li>";
  }
  return out;
}

std::string article_markdown(const std::string& inside) {
  return html_to_markdown(
      extract_main_content("<body><article>" + kStory + inside + "</article></body>").html);
}

// Parts of the chosen article that a reading view leaves out, and parts
// that look alike but are the story's own.
TEST(ChromeBlock, CutFromTheChosenArticle) {
  struct Case {
    const char* name;
    std::string inside;
    const char* marker;
    bool kept;
  };
  const Case cases[] = {
      {"complementary role", "<div role='complementary'><p>More from the desk</p></div>",
       "More from the desk", false},
      {"navigation role in any case", "<ul role=' Navigation '><li>Section list</li></ul>", "Section list",
       false},
      {"class naming related stories", "<div class='jp-relatedposts'><p>Another story entirely</p></div>",
       "Another story entirely", false},
      {"id naming a byline box", "<section id='author-meta'><p>Written by a reporter</p></section>",
       "Written by a reporter", false},
      {"link-dense div", "<div class='kudos'>Kudos from " + links(12) + "</div>", "reader11", false},
      {"div with a few links", "<div><p>See the <a href='/r'>report</a> for the full vote count.</p></div>",
       "full vote count", true},
      {"list of links",
       "<ul><li><a href='/b/1'>Bug one fixed</a></li><li><a href='/b/2'>Bug two</a></li></ul>",
       "Bug one fixed", true},
      {"link with nothing to show", "<h3>Vote<a href='#vote'><svg><path d='M0'/></svg></a></h3>", "#vote",
       false},
      {"linked picture", "<a href='/big.jpg'><img src='/small.jpg' alt='Bridge'></a>", "small.jpg", true},
      {"table of links", "<table><tr><td><a href='/t'>Timetable link</a></td></tr></table>", "Timetable link",
       true},
      {"link list in an infobox cell",
       "<table><tr><th>Official languages</th><td><div class='plainlist'><ul><li><a "
       "href='/e'>English</a></li>"
       "<li><a href='/m'>Maori</a></li><li><a href='/s'>Sign Language</a></li></ul></div></td></tr></table>",
       "Sign Language", true},
      {"list of teasers", kRun + "<ul class='stream'>" + teasers(3) + "</ul>", "Other headline", false},
      {"teasers as divs", kRun + "<div><div>" + teasers(4) + "</div></div>", "Other headline 3", false},
      {"two teasers", kRun + "<ul>" + teasers(2) + "</ul>", "Other headline 1", true},
      {"sections headed by links to themselves", kRun + "<div>" + teasers(3, "#part-") + "</div>",
       "Other headline", true},
      {"teasers with no run of paragraphs beside them", "<ul>" + teasers(3) + "</ul>", "Other headline",
       true},
      {"video player's controls", "<div aria-label='Yahoo Video Player'><ul><li>High (HD)</li></ul></div>",
       "High (HD)", false},
      {"player named for something else", "<div aria-label='Player profile'><p>Scored twice</p></div>",
       "Scored twice", true},
  };
  for (const Case& c : cases) {
    const std::string md = article_markdown(c.inside);
    EXPECT_NE(md.find("council met on Tuesday"), std::string::npos) << c.name;
    EXPECT_EQ(md.find(c.marker) != std::string::npos, c.kept) << c.name << "\n" << md;
  }
}

// A chrome-looking block that holds most of the text is the story's own
// wrapper and stays.
TEST(ChromeBlock, AWrapperHoldingTheStoryStays) {
  const std::string md = html_to_markdown(
      extract_main_content("<article><div class='post-meta-wrap'>" + kStory + "</div><p>tail</p></article>")
          .html);
  EXPECT_NE(md.find("council met on Tuesday"), std::string::npos) << md;
}

TEST(ChromeBlock, HeadingRepeatingTheTitle) {
  struct Case {
    const char* heading;
    const char* title;
    bool repeats;
  };
  const Case cases[] = {
      {"Bridge stays open", "Bridge stays open", true},
      {"  Bridge STAYS open! ", "bridge stays open", true},
      {"Bridge stays open", "Bridge stays open - 21/12/2018 - City", true},  // half of the title or more
      {"Bridge stays open: now", "Bridge stays open", true},  // the title is three quarters of it
      {"Bridge", "Bridge stays open after the council vote", false},
      {"Bridge stays open, says the council after a long vote", "Bridge stays open", false},
      {"Мост остаётся", "Мост остаётся", true},
      {"", "Bridge", false},
      {"Bridge", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(repeats_title(c.heading, c.title), c.repeats) << c.heading;

  // Only the first h1 or h2 of the chosen element is compared.
  const std::string page = "<title>Bridge stays open | Gazette</title><article><h1>Bridge stays open</h1>" +
                           kStory + "<h2>Bridge stays open</h2></article>";
  const std::string md = html_to_markdown(extract_main_content(page).html);
  EXPECT_EQ(md.find("Bridge stays open"), md.rfind("Bridge stays open")) << md;
  EXPECT_NE(md.find("council met"), std::string::npos);
  EXPECT_LT(md.find("council met"), md.find("Bridge stays open")) << md;
  const std::string other =
      "<title>Bridge stays open</title><article><h2>Minutes</h2>" + kStory + "</article>";
  EXPECT_NE(html_to_markdown(extract_main_content(other).html).find("Minutes"), std::string::npos);
}

// When the chrome cut would leave too little (a page that is mostly link
// lists, a directory), the cut is taken for a mistake: only junk goes.
TEST(ChromeBlock, CutLeavingTooLittleIsNotMade) {
  const std::string page = "<article><p>Readers of the week.</p><div>" + links(20) + "</div><div>" +
                           links(20) + "</div><nav>Site menu</nav></article>";
  const std::string md = html_to_markdown(extract_main_content(page).html);
  EXPECT_NE(md.find("reader19"), std::string::npos) << md;
  EXPECT_EQ(md.find("Site menu"), std::string::npos) << md;
}

// A page whose teaser lists hold nearly all its text is an index: the
// teasers are its content, even spread over several lists and beside a
// run of paragraphs.
TEST(ChromeBlock, TeasersOfAnIndexPageStay) {
  const std::string page = "<article><p>The morning's picks.</p>" + kRun + "<ul>" + teasers(30) +
                           "</ul><ul>" + teasers(30, "/other/") + "</ul></article>";
  const std::string md = html_to_markdown(extract_main_content(page).html);
  EXPECT_NE(md.find("(/story/29)"), std::string::npos) << md;
  EXPECT_NE(md.find("(/other/29)"), std::string::npos) << md;
}

// The selector-based clean of one element keeps to the junk selectors.
TEST(ChromeBlock, StripJunkFromElementLeavesThemAlone) {
  const auto doc =
      html::Document::parse("<article><p>story</p><div role='complementary'>aside</div></article>");
  EXPECT_EQ(strip_junk_from_element(html::select_first(doc, "article")),
            "<article><p>story</p><div role=\"complementary\">aside</div></article>");
}

}  // namespace
}  // namespace clip
