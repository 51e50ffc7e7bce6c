/*
 * Tests metadata extraction and credibility scoring. page wraps head markup in a minimal document
 * and ld wraps JSON in a JSON-LD script, so each test writes only the tags it needs. Most tests
 * run extract over such a page and check which source won each field.
 */
#include "clip/metadata.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "util/fs.h"

namespace clip {
namespace {

std::string page(const std::string& head) {
  return "<html><head>" + head + "</head><body><p>x</p></body></html>";
}
std::string ld(const std::string& json) {
  return "<script type=\"application/ld+json\">" + json + "</script>";
}

TEST(Extract, StructuredDataComesBeforeMetaTags) {
  const PageMeta m = extract(page(
      "<meta property=\"og:title\" content=\"OG title\">"
      "<meta property=\"og:description\" content=\"OG description\">"
      "<meta property=\"og:site_name\" content=\"The Site\">"
      "<meta name=\"author\" content=\"Meta Author\">" +
      ld(R"({"@type":"Article","headline":"  Headline  ","name":"Name","datePublished":"2024-05-01T08:30:00Z",
             "image":"https://img/x.png"})")));
  // The JSON-LD headline beats both its own name and og:title, and it is trimmed. Fields the block
  // lacks fall through to meta tags.
  EXPECT_EQ(m.title, "Headline");
  EXPECT_EQ(m.description, "OG description");
  EXPECT_EQ(m.author, "Meta Author");
  // datePublished is cut to its first ten bytes.
  EXPECT_EQ(m.published, "2024-05-01");
  EXPECT_EQ(m.image, "https://img/x.png");
  // site_name has only the og:site_name source.
  EXPECT_EQ(m.site_name, "The Site");
}

TEST(Extract, OnlyAcceptedTypesFillFieldsAndGraphComesFirst) {
  const PageMeta m = extract(page(ld(R"({
      "@type": "WebSite", "name": "Not the page",
      "publisher": {"@type": "Organization", "name": "Org", "description": "org text"},
      "@graph": [
        {"@type": "Organization", "name": "Org name"},
        {"@type": "NewsArticle", "headline": "The news", "author": [{"name": "Ann"}, {"name": " Bob "}]}
      ]})")));
  // WebSite and Organization are not accepted types, so neither "Not the page" nor the publisher's
  // description fills anything. @graph is walked first, and its NewsArticle fills the title.
  EXPECT_EQ(m.title, "The news");
  // Author objects give their names, trimmed and joined in order.
  EXPECT_EQ(m.author, "Ann, Bob");
  // No accepted object carries a description and the page has no description tag, so the field
  // stays empty.
  EXPECT_EQ(m.description, "");
}

TEST(Extract, TypeArraysNestedObjectsAndFirstFillWins) {
  const PageMeta m = extract(page(ld(R"([{"@type":["Thing","BlogPosting"],"name":"From the array",
              "mainEntity":{"@type":"Article","headline":"Nested","description":"nested desc"}},
             {"@type":"Article","headline":"Later","description":"later desc"}])")));
  // The array @type passes through BlogPosting. The outer object fills before its members, so its
  // name becomes the title.
  EXPECT_EQ(m.title, "From the array");
  // The outer object has no description, so the nested Article fills it and the later "later desc"
  // never gets in.
  EXPECT_EQ(m.description, "nested desc");
}

TEST(Extract, NonStringHeadlineIsNotReplacedByName) {
  const PageMeta m = extract(page("<meta name=\"twitter:title\" content=\"Twitter title\">" +
                                  ld(R"({"@type":"Article","headline":{"x":1},"name":"Name"})")));
  // headline is present but not a string, so name is not tried and the twitter:title tag supplies
  // the title.
  EXPECT_EQ(m.title, "Twitter title");
}

TEST(Extract, BlankOrMissingValuesLeaveFieldsOpen) {
  const PageMeta m = extract(page(
      // The first matching og:title is blank and the second one is never read.
      "<meta property=\"og:title\" content=\"  \"><meta property=\"og:title\" content=\"Second og\">"
      "<meta name=\"twitter:title\" content=\"Twitter\">"
      "<meta name=\"description\" content=\"\"><meta name=\"twitter:description\" content=\"Tw desc\">"
      "<meta name=\"author\" content=\"Meta Author\">" +
      ld(R"({"@type":"Article","headline":"  ","author":{"@type":"Person"},
             "image":[{"width":3},"https://img/second.png"]})") +
      ld(R"({"@type":"Article","headline":"Second block"})")));
  // The blank headline leaves the title empty, so the second block fills it before any meta tag is
  // read.
  EXPECT_EQ(m.title, "Second block");
  // The empty description tag is passed over in favour of the twitter description.
  EXPECT_EQ(m.description, "Tw desc");
  // A Person with no name gives no author, so the meta tag fills it.
  EXPECT_EQ(m.author, "Meta Author");
  // The image array's first object has no url and is skipped, so the string after it wins.
  EXPECT_EQ(m.image, "https://img/second.png");
}

TEST(Extract, BrokenBlocksAreSkipped) {
  const PageMeta m = extract(page(ld("{\"@type\":\"Article\", \"headline\": broken") +
                                  ld(R"({"@type":"Article","headline":"Good"})")));
  // The first block fails to parse and is discarded; the second one fills the title.
  EXPECT_EQ(m.title, "Good");
  // An empty page has no blocks and no tags, so every field stays empty.
  EXPECT_EQ(extract("").title, "");
}

TEST(Extract, PublishedIsShortenedOnlyWhenItStartsLikeADate) {
  const struct {
    const char* raw;
    const char* kept;
  } cases[] = {
      {"2024-05-01T08:30:00Z", "2024-05-01"},
      {"2024-05-01", "2024-05-01"},
      {"May 1, 2024 at noon", "May 1, 2024 at noon"},
      {"2024-05", "2024-05"},
      {"2024/05/01 08:30", "2024/05/01 08:30"},
      // The tenth byte ends inside a two-byte letter: the cut moves back.
      {"2024-0\xC3\xA9\xC3\xA9\xC3\xA9", "2024-0\xC3\xA9\xC3\xA9"},
  };
  // Each raw value enters through article:published_time. Values shorter than ten bytes, or whose
  // fifth byte is not '-', are kept whole.
  for (const auto& c : cases) {
    const PageMeta m =
        extract(page(std::string("<meta property=\"article:published_time\" content=\"") + c.raw + "\">"));
    EXPECT_EQ(m.published, c.kept) << c.raw;
  }
  // publish-date is the third selector tried, and its date is cut as well.
  EXPECT_EQ(extract(page("<meta name=\"publish-date\" content=\"2020-01-02 10:00\">")).published,
            "2020-01-02");
}

TEST(Extract, DeepJsonLdDoesNotExhaustTheStack) {
  const auto nested = [](std::size_t depth) {
    std::string json;
    for (std::size_t i = 0; i < depth; ++i) json += "{\"a\":[";
    json += R"({"@type":"Article","headline":"Deep"})";
    for (std::size_t i = 0; i < depth; ++i) json += ",{\"b\":1}]}";
    return json;
  };
  // Forty levels of alternating objects and arrays are walked down to the nested Article.
  EXPECT_EQ(extract(page(ld(nested(40)))).title, "Deep");
  // Nesting far beyond any real page is a broken block: skipped, no crash.
  EXPECT_EQ(extract(page(ld(nested(100000)))).title, "");
}

TEST(JsonLdHelpers, AuthorAndImageValues) {
  using util::Json;
  const Json authors = Json::parse(R"([" Ann ", {"name":"Bob"}, {"url":"x"}, 7, ["Cy", {"name":"Di"}]])");
  // Strings are trimmed and objects give their name. The object with only a url and the number
  // give nothing, and the nested array is read in place.
  EXPECT_EQ(author_name(&authors), "Ann, Bob, Cy, Di");
  EXPECT_EQ(author_name(nullptr), "");
  const Json number = 5;
  // A bare number is neither string, object nor array, so it gives no name.
  EXPECT_EQ(author_name(&number), "");
  const Json images = Json::parse(R"([{"name":"no url"}, [], {"url":" https://a/b.png "}, "https://c"])");
  // image_url takes the first non-empty text found depth first. The nameless object and the empty
  // array give none, so the next url is trimmed and returned.
  EXPECT_EQ(image_url(&images), "https://a/b.png");
  EXPECT_EQ(image_url(nullptr), "");
}

TEST(Credibility, ScoresByHost) {
  const struct {
    const char* url;
    double score;
  } cases[] = {
      {"https://www.nasa.gov/news", 0.95},
      {"https://cs.stanford.edu", 0.95},
      {"https://www.gov.uk/x", 0.5},  // "gov.uk" has no dot before gov
      {"https://service.gov.uk/x", 0.95},
      {"https://ox.ac.edu.au/", 0.95},
      // The country form needs a two-letter code ending the host.
      {"https://cdc.gov.attacker-site.com/", 0.5},
      {"https://mit.edu.evil.example/", 0.5},
      {"https://nsw.gov.au.evil.com/", 0.5},
      {"https://service.gov.uk:443/", 0.5},
      {"https://arxiv.org/abs/1", 0.85},
      {"https://export.arxiv.org/abs/1", 0.85},
      {"https://www.bbc.co.uk/news", 0.85},
      {"https://notarxiv.org/", 0.5},
      {"https://en.wikipedia.org/wiki/X", 0.7},
      {"https://WWW.GitHub.com/x", 0.7},  // upper-case www. stays, then lower-cased
      {"http://www.www.docs.rs/", 0.7},
      {"https://example.com/post", 0.5},
      {"https://nih.gov:443/x", 0.5},  // the port stays in the host
      {"https://user@github.com/", 0.5},
      {"example.com/no-scheme", 0.0},
      {"https:///path", 0.0},
      {"https://www./x", 0.0},
      {"", 0.0},
  };
  // The expected scores are the exact constants credibility returns, so comparing the doubles
  // exactly holds.
  for (const auto& c : cases) EXPECT_EQ(credibility(c.url), c.score) << c.url;
}

}  // namespace
}  // namespace clip
