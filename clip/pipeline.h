#pragma once
// One page in, one ClipResult out: obtain the HTML (fetch a URL, or take
// HTML already in hand), extract title and main content as Markdown, read
// the page metadata and score the source. Also the frontmatter fields of a
// note made from a clip.
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clip {

// What to clip: a URL to fetch, or HTML in hand with the URL it came from
// (possibly empty).
struct ClipSource {
  enum class Kind { Url, Html };
  Kind kind = Kind::Url;
  std::string url;
  std::string html;

  static ClipSource Url(std::string url) { return {Kind::Url, std::move(url), {}}; }
  static ClipSource Html(std::string html, std::string url) {
    return {Kind::Html, std::move(url), std::move(html)};
  }
};

struct ClipResult {
  std::string title;  // never empty
  std::string markdown;
  std::string source_url;
  std::string description;
  std::string author;
  std::string published;
  std::string image;
  std::string site_name;
  double credibility = 0.0;
};

inline constexpr std::string_view kNoReadableContent =
    "no readable content \u2014 the page has no article text to clip";

// Fails with the fetcher's message unchanged, or with kNoReadableContent
// when the page gives no Markdown at all.
std::expected<ClipResult, std::string> clip(const ClipSource& source);

// Header fields of a note as (key, value), in the order they are written.
using Fields = std::vector<std::pair<std::string, std::string>>;

// Header fields of a clip note: source-url, published, author, image,
// credibility (two decimals), excerpt, then tags "web, ingest" and the
// extra tags. Conditional fields are left out when empty (credibility
// when 0).
Fields frontmatter_fields(const ClipResult& result, const std::vector<std::string>& extra_tags);

// A score with exactly two decimals, as in 0.70.
std::string two_decimals(double value);

}  // namespace clip
