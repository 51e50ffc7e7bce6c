/*
 * Tests clip end to end. HTML given directly, or fetched from a local server, becomes a result
 * with a title, a source address, a credibility score and a Markdown body. frontmatter_fields
 * turns a result plus extra tags into ordered note fields. Fixture and corpus pages check that
 * articles survive while clutter, scripts and stray tags go, and the corpus tests skip when no
 * corpus is found. raw_tags scans the Markdown line by line, passing over fenced blocks, escapes,
 * code spans and formulas, to list tags still left as markup.
 */
#include "clip/pipeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/corpus.h"
#include "testing/servers.h"
#include "util/fs.h"

namespace clip {
namespace {

using testing_support::LocalServer;

TEST(Clip, CapturedHtmlWithoutUrlHasNoSourceAndNoScore) {
  // The empty second argument is the page address, so the result has no source address to score.
  const auto r = clip(ClipSource::Html(
      "<html><head><title>Plain page</title></head><body><p>Body text</p></body></html>", ""));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->title, "Plain page");
  EXPECT_EQ(r->source_url, "");
  // With no address the score stays at zero.
  EXPECT_EQ(r->credibility, 0.0);
  EXPECT_EQ(r->markdown, "Body text");
  // Empty fields are left out, except source-url, which appears even when empty, and tags, which
  // always start with "web, ingest".
  EXPECT_EQ(frontmatter_fields(*r, {}), (Fields{{"source-url", ""}, {"tags", "web, ingest"}}));
}

TEST(Clip, MetadataTitleWinsAndUntitledIsTheLastResort) {
  const auto og = clip(ClipSource::Html(
      "<html><head><title>Element title</title><meta property=\"og:title\" content=\"OG title\"></head>"
      "<body><p>x</p></body></html>",
      "https://en.wikipedia.org/wiki/X"));
  ASSERT_TRUE(og);
  // The og:title meta value is preferred over the title element.
  EXPECT_EQ(og->title, "OG title");
  // The score comes from the address alone; this Wikipedia address gives 0.7.
  EXPECT_EQ(og->credibility, 0.7);

  const auto bare = clip(ClipSource::Html("<p>nothing to name it by</p>", ""));
  ASSERT_TRUE(bare);
  // With neither a title element nor metadata, this fixed title is used.
  EXPECT_EQ(bare->title, "Untitled Page");
}

TEST(Clip, FetchedPagesRecordTheFinalAddress) {
  // Serves two paths: /old redirects to /new, which returns the page.
  LocalServer server([](httplib::Server& s) {
    s.Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
    s.Get("/new", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><head><title>Moved | Site</title></head><body><article><p>The "
          "article.</p></article></body></html>",
          "text/html");
    });
  });
  const auto r = clip(ClipSource::Url(server.url("/old")));
  ASSERT_TRUE(r) << r.error();
  // The redirect was followed, and the address where the page was finally served is the one
  // recorded.
  EXPECT_EQ(r->source_url, server.url("/new"));
  // The " | Site" suffix is cut from the title.
  EXPECT_EQ(r->title, "Moved");
  EXPECT_EQ(r->markdown, "The article.");
  // An address on the local server scores 0.5.
  EXPECT_EQ(r->credibility, 0.5);
}

TEST(Clip, FetchFailuresComeBackUnchanged) {
  // The fetcher's error text reaches the caller word for word: a non-http scheme is refused before
  // any connection.
  EXPECT_EQ(clip(ClipSource::Url("ftp://example.com/")).error(), "URL must start with http:// or https://");
  // A port with nothing listening gives the connection error for the exact URL.
  const std::string url = "http://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/";
  EXPECT_EQ(clip(ClipSource::Url(url)).error(), "could not connect to " + url);
}

TEST(FrontmatterFields, AllFieldsInOrderWithDuplicateTagsKept) {
  ClipResult r;
  r.title = "T";
  r.source_url = "https://docs.rs/x";
  r.published = "2024-05-01";
  r.author = "Ann, Bob";
  r.image = "https://img/x.png";
  r.credibility = 0.7;
  r.description = "Summary: short";
  r.site_name = "Docs";
  // The order is fixed as source-url, published, author, image, credibility, excerpt, tags. Title
  // and site name are not fields. The given tags follow the two defaults, and a repeated "web" is
  // kept.
  EXPECT_EQ(frontmatter_fields(r, {"ai", "web"}), (Fields{{"source-url", "https://docs.rs/x"},
                                                          {"published", "2024-05-01"},
                                                          {"author", "Ann, Bob"},
                                                          {"image", "https://img/x.png"},
                                                          {"credibility", "0.70"},
                                                          {"excerpt", "Summary: short"},
                                                          {"tags", "web, ingest, ai, web"}}));
  // With every earlier field filled, credibility is field 4. It is always printed with two
  // decimals, so 0.5 becomes "0.50".
  for (double score : {0.95, 0.85, 0.5}) {
    r.credibility = score;
    EXPECT_EQ(frontmatter_fields(r, {})[4].second, score == 0.95 ? "0.95" : score == 0.85 ? "0.85" : "0.50");
  }
}

// A small page of our own with the usual clutter around an article: the
// note keeps the article and leaves the clutter.
TEST(Clip, FixturePageClipsToItsArticle) {
  // QUELM_SOURCE_DIR is prepended as a string literal, so the fixture is found relative to the
  // source tree.
  const auto html = util::read_file_bytes(QUELM_SOURCE_DIR "/clip/testdata/article.html");
  ASSERT_TRUE(html);
  const auto r = clip(ClipSource::Html(*html, "http://fakehost/test/page.html"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->title.empty());
  EXPECT_GT(r->markdown.size(), 200u);
  EXPECT_EQ(r->credibility, 0.5);
  // Body phrases that must survive the clip.
  for (const char* kept : {"Die Brücke gehört allen", "Sanierungsplan", "Naturstein"}) {
    EXPECT_NE(r->markdown.find(kept), std::string::npos) << kept;
  }
  // Menu, advert, imprint and stylesheet text that must be gone.
  for (const char* dropped : {"menu text", "Werbung", "Impressum", "font-family"}) {
    EXPECT_EQ(r->markdown.find(dropped), std::string::npos) << dropped;
  }
}

// Every real page clips to a titled note with a body.
TEST(Clip, RealPagesClipWithTitleAndBody) {
  const auto found = testing_support::corpus_path("web-pages");
  // Without the corpus the test is skipped, not failed.
  if (!found) GTEST_SKIP() << testing_support::kNoCorpus;
  const std::filesystem::path dir = *found;
  int pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_directory()) continue;
    const auto html = util::read_file_bytes(entry.path() / "source.html");
    ASSERT_TRUE(html) << entry.path();
    // Every page gets the same placeholder address, so each scores 0.5.
    const auto r = clip(ClipSource::Html(*html, "http://fakehost/test/page.html"));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->title.empty()) << entry.path();
    EXPECT_GT(r->markdown.size(), 200u) << entry.path();
    EXPECT_EQ(r->credibility, 0.5);
    ++pages;
  }
  // Guards against an empty corpus directory making the test pass with nothing checked.
  EXPECT_GT(pages, 0);
}

// A formula's TeX script survives the cleaning that drops every other
// script.
TEST(Clip, MathScriptsSurviveCleaning) {
  const auto r = clip(ClipSource::Html(
      "<html><body><article><p>Energy is <script type=\"math/tex\">E=mc^2</script> exactly.</p>"
      "<script>track()</script></article></body></html>",
      ""));
  ASSERT_TRUE(r);
  // The TeX script becomes an inline formula between dollar signs, and the untyped script leaves
  // nothing behind.
  EXPECT_EQ(r->markdown, "Energy is $E=mc^2$ exactly.");
}

// The tags of Markdown text outside code and formulas: "<" then a letter
// or "/", not escaped. A table line may hold <br> and any line a kept img.
std::vector<std::string> raw_tags(const std::string& md) {
  std::vector<std::string> found;
  bool fenced = false;
  std::size_t start = 0;
  while (start < md.size()) {
    std::size_t end = md.find('\n', start);
    if (end == std::string::npos) end = md.size();
    const std::string line = md.substr(start, end - start);
    start = end + 1;
    const std::size_t lead = line.find_first_not_of(' ');
    // A line whose first non-space text is three backticks opens or closes a fence. Lines inside a
    // fence are code and are skipped.
    if (lead != std::string::npos && line.compare(lead, 3, "```") == 0) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    // Only lines starting with "|" are table rows, where a <br> is allowed.
    const bool table_line = lead != std::string::npos && line[lead] == '|';
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\') {
        // Skips the escaped character, so "\<b>" is not a tag.
        ++i;
      } else if (line[i] == '`' || line[i] == '$') {  // a code span or a formula
        // run counts the repeated opener, for example 2 for "``x``". The span ends at the next run
        // of the same length; if there is none, only the opener is passed over.
        const std::size_t run = std::min(line.find_first_not_of(line[i], i), line.size()) - i;
        const std::size_t close = line.find(std::string(run, line[i]), i + run);
        if (close != std::string::npos) i = close + run - 1;
      } else if (line[i] == '<' && i + 1 < line.size() &&
                 (std::isalpha(static_cast<unsigned char>(line[i + 1])) || line[i + 1] == '/')) {
        // The tag runs to the next ">". With no ">", substr's length clamps it to the rest of the
        // line.
        const std::string tag = line.substr(i, line.find('>', i) - i + 1);
        if ((table_line && tag == "<br>") || tag.starts_with("<img ")) continue;
        found.push_back(tag);
      }
    }
  }
  return found;
}

// No real page leaves tags in its note that a reader would show as markup.
TEST(Clip, RealPagesLeaveNoRawTags) {
  int pages = 0;
  for (const char* set : {"web-pages", "readability-pages"}) {
    const auto found = testing_support::corpus_path(set);
    // If either set is missing, the whole test is skipped, even after the first set has been
    // checked.
    if (!found) GTEST_SKIP() << testing_support::kNoCorpus;
    for (const auto& entry : std::filesystem::directory_iterator(*found)) {
      if (!entry.is_directory()) continue;
      const auto html = util::read_file_bytes(entry.path() / "source.html");
      ASSERT_TRUE(html) << entry.path();
      const auto r = clip(ClipSource::Html(*html, "http://fakehost/test/page.html"));
      // A page that yields nothing is not counted and is not checked.
      if (!r) continue;  // a page with nothing readable has no note
      EXPECT_EQ(raw_tags(r->markdown), std::vector<std::string>()) << entry.path();
      ++pages;
    }
  }
  // Both corpora together must yield more than 100 checked notes.
  EXPECT_GT(pages, 100);
}

}  // namespace
}  // namespace clip
