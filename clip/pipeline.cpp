#include "clip/pipeline.h"

#include <cstdio>

#include "clip/extract_content.h"
#include "clip/link_target.h"
#include "clip/markdown.h"
#include "clip/metadata.h"
#include "fetch/fetcher.h"
#include "util/quote.h"
#include "util/unicode.h"

namespace clip {

std::expected<ClipResult, std::string> clip(const ClipSource& source) {
  ClipResult result;
  std::string fetched;
  const std::string* html = &source.html;
  if (source.kind == ClipSource::Kind::Url) {
    auto page = fetch::fetch_page(source.url);
    if (!page) return std::unexpected(std::move(page.error()));
    fetched = std::move(page->html);
    html = &fetched;
    if (page->final_url.empty()) {
      result.source_url = source.url;
    } else {
      result.source_url = std::move(page->final_url);
    }
  } else {
    result.source_url = source.url;
  }

  // One parse serves both the main content and the metadata.
  const html::Document doc = html::Document::parse(*html);
  MainContent content = extract_main_content(doc);
  // Relative links resolve against the page's <base href>, else its address.
  std::string base = result.source_url;
  if (const html::Element tag = html::select_first(doc, "base[href]")) {
    base = resolve_url(util::trim(tag.attr("href").value_or("")), result.source_url);
  }
  result.markdown = html_to_markdown(content.html, base);
  // An empty note is no clip: say so instead of filing nothing as success.
  if (result.markdown.empty()) return std::unexpected(std::string(kNoReadableContent));
  PageMeta meta = extract(doc);
  result.title = meta.title.empty() ? std::move(content.title) : std::move(meta.title);
  result.credibility = credibility(result.source_url);
  result.description = std::move(meta.description);
  result.author = std::move(meta.author);
  result.published = std::move(meta.published);
  result.image = std::move(meta.image);
  result.site_name = std::move(meta.site_name);
  // Header values are one line of plain text: a page's control characters
  // (escape sequences, line feeds) become spaces before they are stored
  // or shown.
  for (std::string* value : {&result.title, &result.description, &result.author, &result.published,
                             &result.image, &result.site_name}) {
    *value = util::controls_to_spaces(*value);
  }
  return result;
}

std::string two_decimals(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

Fields frontmatter_fields(const ClipResult& r, const std::vector<std::string>& extra_tags) {
  Fields fields;
  fields.emplace_back("source-url", r.source_url);
  if (!r.published.empty()) fields.emplace_back("published", r.published);
  if (!r.author.empty()) fields.emplace_back("author", r.author);
  if (!r.image.empty()) fields.emplace_back("image", r.image);
  if (r.credibility > 0) fields.emplace_back("credibility", two_decimals(r.credibility));
  if (!r.description.empty()) fields.emplace_back("excerpt", r.description);
  std::string tags = "web, ingest";
  for (const auto& tag : extra_tags) tags += ", " + tag;
  fields.emplace_back("tags", tags);
  return fields;
}

}  // namespace clip
