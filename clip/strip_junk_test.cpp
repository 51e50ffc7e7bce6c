#include "clip/strip_junk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/corpus.h"
#include "util/fs.h"

namespace clip {
namespace {

// The plain text deletion the linear walk replaces: every junk match's
// HTML, longest first, deleted wherever it occurs.
std::string delete_fragments(html::Element element) {
  std::string working = element.outer_html();
  const auto doc = html::Document::parse(working);
  std::vector<std::string> fragments;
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
  std::stable_sort(fragments.begin(), fragments.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  fragments.erase(std::unique(fragments.begin(), fragments.end()), fragments.end());
  for (const std::string& fragment : fragments) {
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
    std::vector<html::Element> elements{doc.body()};
    for (const char* selector :
         {"article", "main", "[role='main']", ".entry-content", ".post-body", "#content"}) {
      for (html::Element e : html::select(doc, selector)) elements.push_back(e);
    }
    for (html::Element e : elements) {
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
  EXPECT_GT(compared, 37);
}

TEST(StripJunk, ManyJunkElementsTakeOneWalk) {
  // 40,000 distinct junk elements: one text deletion each would take minutes.
  std::string page = "<article><p>story</p>";
  for (int i = 0; i < 40000; ++i) page += "<div class='ad-" + std::to_string(i) + "'>x</div>";
  const auto doc = html::Document::parse(page + "</article>");
  EXPECT_EQ(strip_junk_from_element(html::select_first(doc, "article")), "<article><p>story</p></article>");
}

}  // namespace
}  // namespace clip
