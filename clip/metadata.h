#pragma once
// Facts a clipped page carries besides its text — headline, summary,
// author, date, lead image, site name — read from JSON-LD blocks first and
// meta tags second, and a rough credibility score of a source URL.
#include <initializer_list>
#include <string>
#include <string_view>

#include "html/html.h"
#include "util/json.h"

namespace clip {

struct PageMeta {
  std::string title;
  std::string description;
  std::string author;  // several names joined by ", "
  std::string published;  // shortened to YYYY-MM-DD when it starts like a date
  std::string image;
  std::string site_name;
};

// Metadata of a whole page.
PageMeta extract(std::string_view html);
// The same over a page already parsed.
PageMeta extract(const html::Document& doc);

// Fills the still-empty fields of meta from one JSON-LD value: every object
// of an accepted type met in depth-first order, "@graph" first.
void walk_json_ld(const util::Json& value, PageMeta& meta);

// The author name(s) a JSON-LD "author" value gives; empty when none.
std::string author_name(const util::Json* value);
// The image URL a JSON-LD "image" value gives; empty when none.
std::string image_url(const util::Json* value);

// The trimmed content attribute of the first match of the first selector
// whose first match has a non-blank one; empty when none.
std::string pick_meta(const html::Document& doc, std::initializer_list<std::string_view> selectors);

// 0.95, 0.85, 0.7 or 0.5 from the URL's host name; 0.0 without a host.
double credibility(std::string_view url);

}  // namespace clip
