#include "clip/chrome_block.h"

#include <array>
#include <string>
#include <string_view>

#include "clip/content_score.h"
#include "clip/strip_junk.h"
#include "util/unicode.h"

namespace clip {

namespace {

// Lists and tables are not in the set a link share can condemn: a list of
// links in a post (bugs fixed, sources) and a layout table of a page are
// often its content.
constexpr std::array<std::string_view, 5> kLinkListTags = {"div", "section", "header", "figure", "details"};
constexpr std::array<std::string_view, 9> kBlockTags = {"div", "section", "header", "figure", "details",
                                                        "ul",  "ol",      "dl",     "table"};
// ARIA roles of parts beside the content.
constexpr std::array<std::string_view, 9> kChromeRoles = {"complementary", "navigation", "menu",
                                                          "menubar",       "dialog",     "alertdialog",
                                                          "alert",         "search",     "contentinfo"};

template <std::size_t N>
bool one_of(std::string_view word, const std::array<std::string_view, N>& words) {
  for (std::string_view w : words) {
    if (w == word) return true;
  }
  return false;
}

}  // namespace

bool chrome_block(html::Element element, const ReadableText& readable, std::size_t scope_text) {
  if (!element.is_html()) return false;
  const TextStats stats = readable.of(element);
  if (static_cast<double>(stats.text) > kJunkHolderShare * static_cast<double>(scope_text)) return false;
  if (const auto role = element.attr("role")) {
    if (one_of(util::ascii_lower(util::trim(*role)), kChromeRoles)) return true;
  }
  const std::string tag = element.tag();
  if (!one_of(tag, kBlockTags)) return false;
  if (class_weight(element) < 0 || unlikely_part(element)) return true;
  return one_of(tag, kLinkListTags) && stats.text > 0 &&
         static_cast<double>(stats.link_text) > kChromeLinkDensity * static_cast<double>(stats.text);
}

}  // namespace clip
