/*
 * Tests clean_element and its helpers. The first check compares the one-walk cutter, with every
 * match cut, against a slow reference: delete each junk match's HTML text from the serialised
 * element. This runs on the body and common content containers of every corpus page. Other cases
 * check speed with tens of thousands of matches, the word-start rule for advert names in reading
 * mode, and which inline styles hide a part. They also check that hidden formula sources and
 * hidden wrappers holding most of the text are kept.
 */
#include "clip/strip_junk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "clip/hidden_style.h"
#include "testing/corpus.h"
#include "util/fs.h"

namespace clip {
namespace {

// The plain text deletion the linear walk replaces: every junk match's
// HTML, longest first, deleted wherever it occurs.
std::string delete_fragments(html::Element element) {
  // The element is serialised and parsed again, as clean_element does, so the fragments match the
  // text being edited.
  std::string working = element.outer_html();
  const auto doc = html::Document::parse(working);
  std::vector<std::string> fragments;
  // The same 36 selectors as kJunkSelectors, in the same order.
  for (const char* selector : {"script",
                               "style",
                               "noscript",
                               "svg",
                               "iframe",
                               "nav",
                               "footer",
                               "aside",
                               "form",
                               "[class*='ad-']",
                               "[class*='advertisement']",
                               "[class*='social']",
                               "[class*='share']",
                               "[class*='popup']",
                               "[class*='modal']",
                               "[class*='cookie']",
                               "[class*='newsletter']",
                               "[class*='signup']",
                               "[class*='subscribe']",
                               "[class*='sidebar']",
                               "[class*='widget']",
                               "[class*='comment']",
                               "[class*='related-']",
                               "[class*='recommended']",
                               "[class*='trending']",
                               "[class*='nav']",
                               "[id*='sidebar']",
                               "[id*='comment']",
                               "[id*='footer']",
                               "[id*='nav']",
                               "[id*='ad-']",
                               "[id*='cookie']",
                               "[id*='popup']",
                               "[id*='modal']",
                               "[aria-hidden='true']",
                               "[hidden]"}) {
    for (html::Element match : html::select(doc, selector)) fragments.push_back(match.outer_html());
  }
  // Longest first, so an outer match is removed whole before a shorter match inside it could split
  // its text.
  std::stable_sort(fragments.begin(), fragments.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  // unique drops only neighbouring repeats. Any repeat left over finds nothing to delete.
  fragments.erase(std::unique(fragments.begin(), fragments.end()), fragments.end());
  for (const std::string& fragment : fragments) {
    // After an erase, the search restarts at the same position, because the following text has
    // moved into place.
    for (std::size_t at = working.find(fragment); at != std::string::npos; at = working.find(fragment, at))
      working.erase(at, fragment.size());
  }
  return working;
}

TEST(StripJunk, SameAsTextDeletionOnEveryCorpusPage) {
  const auto found = testing_support::corpus_path("web-pages");
  if (!found) GTEST_SKIP() << testing_support::kNoCorpus;
  const std::filesystem::path dir = *found;
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto bytes = util::read_file_bytes(entry.path() / "source.html");
    if (!bytes) continue;
    const auto doc = html::Document::parse(*bytes);
    // The body plus every common content container, so nested scopes are compared too.
    std::vector<html::Element> elements{doc.body()};
    for (const char* selector :
         {"article", "main", "[role='main']", ".entry-content", ".post-body", "#content"}) {
      for (html::Element e : html::select(doc, selector)) elements.push_back(e);
    }
    for (html::Element e : elements) {
      // EveryMatch turns off the rule that keeps text holders, which the reference does not have.
      const std::string linear = clean_element(e, Cleaning::EveryMatch).html;
      const std::string deleted = delete_fragments(e);
      std::size_t differ = 0;
      while (differ < linear.size() && differ < deleted.size() && linear[differ] == deleted[differ]) ++differ;
      EXPECT_EQ(linear.size(), deleted.size())
          << entry.path() << " " << e.tag() << " differ at " << differ << ": " << linear.substr(differ, 120)
          << " | " << deleted.substr(differ, 120);
      EXPECT_TRUE(linear == deleted) << entry.path() << " " << e.tag();
      ++compared;
    }
  }
  // The total across all pages and candidates must exceed 37 comparisons.
  EXPECT_GT(compared, 37);
}

TEST(StripJunk, ManyJunkElementsTakeOneWalk) {
  // 40,000 distinct junk elements: one text deletion each would take minutes.
  std::string page = "<article><p>story</p>";
  // Each class contains "ad-", so all 40,000 divs match, and each holds one byte of text, far
  // below 80% of the total.
  for (int i = 0; i < 40000; ++i) page += "<div class='ad-" + std::to_string(i) + "'>x</div>";
  const auto doc = html::Document::parse(page + "</article>");
  EXPECT_EQ(strip_junk_from_element(html::select_first(doc, "article")), "<article><p>story</p></article>");
}

TEST(StripJunk, AdvertSelectorsMatchWhereAWordBegins) {
  struct Case {
    const char* names;
    bool advert;
  };
  // "top_ad-unit" counts, because an underscore is not alphanumeric. "read-more" does not, because
  // a letter comes right before "ad-".
  const Case cases[] = {{"ad-slot", true},     {"top-ad-box", true}, {"story ad-block", true},
                        {"top_ad-unit", true}, {"read-more", false}, {"thread-list", false},
                        {"head-line", false},  {"lead-in", false},   {"", false}};
  for (const Case& c : cases) EXPECT_EQ(names_ad(c.names), c.advert) << c.names;

  // In a reading view only; the selectors themselves match substrings.
  const auto doc = html::Document::parse(
      "<article><p>story</p><div id='read-more'><p>second half</p></div><div class='x ad-slot'>buy</div>"
      "</article>");
  const html::Element article = html::select_first(doc, "article");
  // In reading mode the id "read-more" no longer matches, so the second half stays; "x ad-slot"
  // still goes.
  EXPECT_EQ(clean_element(article, Cleaning::Reading).html,
            "<article><p>story</p><div id=\"read-more\"><p>second half</p></div></article>");
  // The default mode matches by substring, so "read-more" is cut along with the advert.
  EXPECT_EQ(strip_junk_from_element(article), "<article><p>story</p></article>");
}

TEST(StripJunk, PartsTheirStyleHides) {
  struct Case {
    const char* style;
    bool hides;
  };
  const Case cases[] = {
      {"display:none", true},
      {"color: red; DISPLAY : None ;", true},
      {"display: none !important", true},
      {"visibility: hidden", true},
      {"visibility:collapse", true},
      {"display: none; display: block", false},  // the later declaration wins
      {"display: block", false},
      {"display: inline-none", false},
      {"visibility: visible", false},
      {"font-family: none", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(style_hides(c.style), c.hides) << c.style;

  const std::string story =
      "<p>The council met on Tuesday, and after a long debate, it voted to keep the old bridge open.</p>";
  const auto doc = html::Document::parse("<article>" + story +
                                         "<p style='display: none'>Subscribe to read on</p>"
                                         "<div style='visibility:hidden'><p>Tab two</p></div></article>");
  const html::Element article = html::select_first(doc, "article");
  // Reading mode cuts both parts that their style hides.
  EXPECT_EQ(clean_element(article, Cleaning::Reading).html, "<article>" + story + "</article>");
  // The default mode ignores inline styles.
  EXPECT_NE(strip_junk_from_element(article).find("Tab two"), std::string::npos);  // a reading view's rule

  // A hidden copy of a formula's source (Wikipedia's MathML beside the
  // picture of it) is what the converter reads: it stays.
  const auto formula =
      html::Document::parse("<article>" + story +
                            "<span style='display: none;'><math><mi>x</mi></math></span>"
                            "<span style='display:none'><script type='math/tex'>y^2</script></span>"
                            "<p style='display:none'>z</p></article>");
  const std::string kept = clean_element(html::select_first(formula, "article"), Cleaning::Reading).html;
  // Hidden MathML holds a formula and is kept.
  EXPECT_NE(kept.find("<mi>x</mi>"), std::string::npos) << kept;
  EXPECT_NE(kept.find("y^2"), std::string::npos) << kept;
  // A hidden paragraph without a formula is still cut.
  EXPECT_EQ(kept.find(">z<"), std::string::npos) << kept;

  // A wrapper hidden until the page's scripts run holds the text and stays.
  const auto hidden_page = html::Document::parse("<article><div style='display:none'>" + story +
                                                 "</div><p style='display:none'>x</p></article>");
  // The story holds far more than 80% of the article's text, while "x" is one byte, so only the
  // hidden div wrapping the story survives.
  EXPECT_EQ(clean_element(html::select_first(hidden_page, "article"), Cleaning::Reading).html,
            "<article><div style=\"display:none\">" + story + "</div></article>");
}

}  // namespace
}  // namespace clip
