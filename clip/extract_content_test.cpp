/*
 * Checks the extraction rules through their results: which title is chosen, what junk removal cuts
 * and keeps, which candidate element wins, and how the steps fall through to the body. It also
 * checks that deep nesting and real pages still yield a title and Markdown. Most cases build small
 * pages from literal HTML and compare the serialized html field exactly, so expected attributes
 * appear double-quoted even when the input used single or no quotes. The corpus test walks every
 * page directory it finds and skips itself when no corpus is present.
 */
#include "clip/extract_content.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "clip/markdown.h"
#include "html/html_guard.h"
#include "testing/corpus.h"
#include "util/fs.h"

namespace clip {
namespace {

// Filler text of an exact byte count, so a case can sit just under or over a length threshold,
// such as 150 versus 201 bytes around the class-list step's 200.
std::string text_of(std::size_t bytes, char fill = 'x') { return std::string(bytes, fill); }

TEST(PageTitle, TitleRules) {
  struct Case {
    const char* html;
    const char* title;
  };
  // Each row traces one title rule. A blank title or h1 falls to the default. The first "|", en
  // dash or em dash cuts the title. A title that cuts to nothing falls to the h1, and the h1's own
  // "|" is kept. A plain hyphen does not cut, and surrounding blanks and newlines are trimmed.
  const Case cases[] = {
      {"<p>no title here</p>", "Untitled Page"},
      {"<title>  </title><h1>  </h1>", "Untitled Page"},
      {"<title>Blue Widget | Shop</title>", "Blue Widget"},
      {"<title>Lorem ipsum \xE2\x80\x93 My site</title>", "Lorem ipsum"},
      {"<title>Shop \xE2\x80\x94 front | page</title>", "Shop"},
      {"<title>\xE2\x80\x94 Lead</title><h1> Heading | kept </h1>", "Heading | kept"},
      {"<title>Foo - Bar</title>", "Foo - Bar"},
      {"<title>\n  Spaced  \n</title>", "Spaced"},
      {"<h1>First</h1><h1>Second</h1>", "First"},
  };
  for (const Case& c : cases) {
    // Goes through extract_main_content rather than page_title, so the rule is checked as the full
    // path applies it; the streamed html names the failing case.
    EXPECT_EQ(extract_main_content(c.html).title, c.title) << c.html;
  }
}

TEST(StripJunk, DeletesEveryJunkFragmentLongestFirst) {
  // The expected output shows what goes. The script goes, though its string holds "<nav></nav>",
  // and the footer goes with its inner nav. "load-more" goes while "canvas-wrap" stays. The hidden
  // and aria-hidden="true" elements go, as do both identical asides, while the header and both
  // paragraphs stay.
  const auto doc = html::Document::parse(
      "<!DOCTYPE html><article id=a><header>Head</header><p>Body</p>"
      "<script>var x = '<nav></nav>';</script>"
      "<footer>Foot<nav>inner</nav></footer>"
      "<div class='load-more'>more</div><div class='canvas-wrap'>canvas</div>"
      "<p hidden>secret</p><span aria-hidden='true'>icon</span>"
      "<aside>same</aside><p>tail</p><aside>same</aside></article>");
  // The article is picked by id, and the cleaned result is its re-serialized outer HTML.
  const std::string cleaned = strip_junk_from_element(html::select_first(doc, "#a"));
  EXPECT_EQ(cleaned,
            "<article id=\"a\"><header>Head</header><p>Body</p>"
            "<div class=\"canvas-wrap\">canvas</div><p>tail</p></article>");
}

// A junk match holding most of the element's text is the story's own
// wrapper: it stays, while smaller junk inside it still goes.
TEST(StripJunk, AWrapperThatMatchesJunkIsKept) {
  // An element whose own class matches junk holds all of its own text, so it comes back whole.
  const auto self = html::Document::parse("<article class='site-nav'><p>text</p></article>");
  EXPECT_EQ(strip_junk_from_element(html::select_first(self, "article")),
            "<article class=\"site-nav\"><p>text</p></article>");
  // The wrapper's class contains "sidebar", yet it holds nearly all of the 200-plus bytes of text,
  // so it stays while the small nested sidebar div is removed.
  const auto doc = html::Document::parse(
      "<article><h1>Story</h1><div class='content-with-sidebar-wrp'><p>the whole story " + text_of(200) +
      "</p><div class='sidebar'>more stories</div></div></article>");
  const std::string cleaned = strip_junk_from_element(html::select_first(doc, "article"));
  EXPECT_NE(cleaned.find("the whole story"), std::string::npos);
  EXPECT_EQ(cleaned.find("more stories"), std::string::npos);
}

TEST(StripJunk, FormsGoWithTheirText) {
  // The form leaves with all its text, including the nested b; the text after the form is
  // untouched.
  const auto doc = html::Document::parse("<article><p>story</p><form>x<b>y</b>w</form>tail</article>");
  EXPECT_EQ(strip_junk_from_element(html::select_first(doc, "article")),
            "<article><p>story</p>tail</article>");
}

TEST(ExtractMainContent, PicksTheLongestArticleTheLaterOnATie) {
  // 900 versus 1200 bytes: the second, longer article is chosen, which shows in the id it
  // serializes.
  const std::string longer = "<article id=one><p>" + text_of(900) + "</p></article><article id=two><p>" +
                             text_of(1200) + "</p></article>";
  EXPECT_NE(extract_main_content(longer).html.find("id=\"two\""), std::string::npos);
  // Two 500-byte articles: on a tie the later one wins.
  const std::string tie = "<article id=one><p>" + text_of(500) + "</p></article><article id=two><p>" +
                          text_of(500, 'y') + "</p></article>";
  EXPECT_NE(extract_main_content(tie).html.find("id=\"two\""), std::string::npos);
}

TEST(ExtractMainContent, FallsThroughStepsWhenCleaningLeavesNothing) {
  // The article holds only junk, so main is used.
  EXPECT_EQ(extract_main_content("<article><nav>a</nav></article><main><p>m</p></main>").html,
            "<main><p>m</p></main>");
  // Only the first main is tried; one that cleans to nothing passes to role=main.
  EXPECT_EQ(extract_main_content("<main><div class='widget'>w</div><aside>a</aside></main><main>second</main>"
                                 "<div role='main'>r</div>")
                .html,
            "<div role=\"main\">r</div>");
  // A section carrying role="main" in double quotes is found as well as a div.
  EXPECT_EQ(extract_main_content("<section role=\"main\">dq</section>").html,
            "<section role=\"main\">dq</section>");
}

TEST(ExtractMainContent, ClassListNeedsMoreThan200BytesAndTheMostText) {
  const std::string small = "<div class='post-content'>" + text_of(150) + "</div><p>outside</p>";
  // 150 bytes is not over 200, so this step is passed over and the result starts with <body>;
  // rfind with position 0 tests that prefix.
  EXPECT_EQ(extract_main_content(small).html.rfind("<body>", 0), 0u);

  const std::string enough = "<div class='post-content'>" + text_of(201) + "</div><p>outside</p>";
  // 201 bytes passes, and only the matched div is returned, without the outside paragraph.
  EXPECT_EQ(extract_main_content(enough).html, "<div class=\"post-content\">" + text_of(201) + "</div>");

  const std::string both = "<div class='post-content'>" + text_of(4000) + "</div><div class='docs-content'>" +
                           text_of(5000, 'd') + "</div>";
  // The later match wins here because its 5000 bytes beat 4000.
  EXPECT_EQ(extract_main_content(both).html.rfind("<div class=\"docs-content\">", 0), 0u);

  // Equal lengths keep the earlier match, also across selectors.
  const std::string tie = "<div id='content'>" + text_of(300, 'c') + "</div><div class='post-body'>" +
                          text_of(300, 'p') + "</div>";
  // The expected post-body div comes after the id=content div in the page, so the earlier match
  // kept here is not the earlier one in document order.
  EXPECT_EQ(extract_main_content(tie).html.rfind("<div class=\"post-body\">", 0), 0u);
}

TEST(ExtractMainContent, ScriptTextCountsTowardLengthButIsRemoved) {
  // 150 bytes of paragraph plus 100 of script make 250, over the 200 threshold, so the div
  // qualifies; the script is then cut from the output.
  const std::string page = "<div class='entry-content'><p>" + text_of(150) + "</p><script>" +
                           text_of(100, 's') + "</script></div><p>outside</p>";
  EXPECT_EQ(extract_main_content(page).html,
            "<div class=\"entry-content\"><p>" + text_of(150) + "</p></div>");
}

TEST(ExtractMainContent, BodyIsTheLastResortEvenWhenCleanedAway) {
  // Nothing matches an earlier step, so the body is used and cleaned, and the nav is removed from
  // it.
  EXPECT_EQ(extract_main_content("<p>just text</p><nav>menu</nav>").html, "<body><p>just text</p></body>");
  // Empty input still gives an empty body element, not an empty string.
  EXPECT_EQ(extract_main_content("").html, "<body></body>");
}

TEST(ExtractMainContent, DeepNestingIsHandled) {
  std::string page = "<article>";
  // 900 unclosed spans under an article must still let the text come through the Markdown
  // converter.
  for (int i = 0; i < 900; ++i) page += "<span class=c>";
  EXPECT_EQ(html_to_markdown(extract_main_content(page + "deep text").html), "deep text");

  std::string hostile;
  // 100000 unclosed divs. Only the default title and a size bound on the Markdown are checked: at
  // most kMarkdownLimit plus the truncation marker.
  for (int i = 0; i < 100000; ++i) hostile += "<div class=c>";
  const MainContent content = extract_main_content(hostile + "deep text");
  EXPECT_EQ(content.title, "Untitled Page");
  const std::string md = html_to_markdown(content.html);
  EXPECT_LE(md.size(), kMarkdownLimit + kTruncationMarker.size());
}

// Every real page extracts to a title and some Markdown; a few are checked
// for the article text they should keep.
TEST(ExtractMainContent, RealPages) {
  // corpus_path yields nothing when the corpus is absent, and the test then skips instead of
  // failing.
  const auto found = testing_support::corpus_path("web-pages");
  if (!found) GTEST_SKIP() << testing_support::kNoCorpus;
  const std::filesystem::path root = *found;
  struct Spot {
    const char* page;
    const char* title;  // empty: not checked
    const char* phrase;  // must be in the Markdown
  };
  // An empty phrase is always found at position 0, so the bbc-1 entry checks only its title.
  const Spot spots[] = {
      {"archive-of-our-own", "", "seated before the archvillain of Japan"},
      {"hukumusume", "",
       "\xE8\x82\x89\xE3\x82\x92\xE3\x81\x8F\xE3\x82\x8F\xE3\x81\x88\xE3\x81\x9F"},  // 肉をくわえた
      {"aeb-ff0f958ade", "", "учитывает индивидуальные особенности"},
      {"aeb-c00962aabe", "The Space Review: Seeking a bigger role for a big rocket",
       "completed installation of the four RS-25 engines"},
      {"qq", "", "DeepMind开发出一款能够用自己的记忆学习新知识"},
      {"lwn-1", "LWN.net Weekly Edition for March 26, 2015 [LWN.net]",
       "A trademark battle in the Arduino community"},
      {"blogger", "", "Silego Technology is a fabless semiconductor company"},
      {"pixnet", "", "一波波接續性低溫寒流報到"},
      {"title-en-dash", "Lorem ipsum dolor sit amet", "Lorem ipsum dolor sit amet, consectetur"},
      {"bbc-1", "Obama admits US gun laws are his 'biggest frustration' - BBC News", ""},
  };
  int pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const auto source = entry.path() / "source.html";
    if (!std::filesystem::exists(source)) continue;
    ++pages;
    const auto html = util::read_file_text(source);
    ASSERT_TRUE(html.has_value()) << source;
    // Every corpus page must stay within a quarter of kMaxOpenElements, where limit_nesting has
    // nothing to escape and returns nullopt.
    EXPECT_FALSE(html::limit_nesting(*html, html::kMaxOpenElements / 4).has_value()) << source;
    const MainContent content = extract_main_content(*html);
    const std::string md = html_to_markdown(content.html);
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(content.title.empty()) << name;
    EXPECT_FALSE(md.empty()) << name;
    // No script tag may survive in the extracted HTML of any page.
    EXPECT_EQ(content.html.find("<script"), std::string::npos) << name;
    for (const Spot& spot : spots) {
      if (name != spot.page) continue;
      // An empty title string marks an unchecked title, tested by its first byte.
      if (*spot.title != '\0') {
        EXPECT_EQ(content.title, spot.title) << name;
      }
      EXPECT_NE(md.find(spot.phrase), std::string::npos) << name;
    }
  }
  // Pins the corpus size, so any added or removed directory with a source.html changes the count
  // and fails.
  EXPECT_EQ(pages, 37);
}

}  // namespace
}  // namespace clip
