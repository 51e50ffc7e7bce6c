#pragma once
// Main-content extraction: the page title and the one element that holds
// the article, with clutter (scripts, navigation, adverts, banners...) cut
// out of it.
#include <string>
#include <string_view>

#include "clip/strip_junk.h"
#include "html/html.h"

namespace clip {

inline constexpr std::string_view kUntitledPage = "Untitled Page";

struct MainContent {
  std::string html;  // the content element's HTML, cleaned
  std::string title;  // never empty
};

// Finds the title and the main content of a page. Never fails.
MainContent extract_main_content(std::string_view page_html);
// The same over a page already parsed; the document is only read.
MainContent extract_main_content(const html::Document& doc);

// The title rule alone: the first title element cut at "|", en dash or em
// dash; else the first h1; else "Untitled Page".
std::string page_title(const html::Document& doc);

}  // namespace clip
