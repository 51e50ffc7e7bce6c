#include "clip/chrome_block.h"

#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "clip/content_score.h"
#include "clip/strip_junk.h"
#include "clip/teaser_list.h"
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

// ASCII letters and digits lower-cased, other bytes kept, every run of ASCII
// punctuation and white space one blank; no blank at either end.
std::string comparable(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || std::isalnum(u)) {
      out += static_cast<char>(std::tolower(u));
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Whether the element's accessible name says it is a media player: its
// text is the player's controls and settings ("Auto", "High (HD)", caption
// fonts), not the page's.
bool media_player(html::Element element) {
  const auto label = element.attr("aria-label");
  if (!label) return false;
  const std::string name = util::ascii_lower(*label);
  return name.find("player") != std::string::npos &&
         (name.find("video") != std::string::npos || name.find("audio") != std::string::npos ||
          name.find("media") != std::string::npos);
}

// Whether a table cell holds the element: a list of links there is the
// cell's value (an infobox's languages), not a menu.
bool in_table_cell(html::Element element) {
  for (html::Element up = element.parent(); up; up = up.parent()) {
    const std::string tag = up.tag();
    if (tag == "td" || tag == "th") return true;
    if (tag == "table" || tag == "body") return false;
  }
  return false;
}

}  // namespace

bool repeats_title(std::string_view heading, std::string_view title) {
  const std::string h = comparable(heading);
  const std::string t = comparable(title);
  if (h.empty() || t.empty()) return false;
  if (h.size() <= t.size()) return t.find(h) != std::string::npos && 2 * h.size() >= t.size();
  return h.find(t) != std::string::npos && 4 * t.size() >= 3 * h.size();
}

bool chrome_block(html::Element element, const ReadableText& readable, std::size_t scope_text,
                  bool teasers_are_chrome) {
  if (!element.is_html()) return false;
  const TextStats stats = readable.of(element);
  if (static_cast<double>(stats.text) > kJunkHolderShare * static_cast<double>(scope_text)) return false;
  if (const auto role = element.attr("role")) {
    if (one_of(util::ascii_lower(util::trim(*role)), kChromeRoles)) return true;
  }
  if (media_player(element)) return true;
  const std::string tag = element.tag();
  // A link left without text or picture (a heading's anchor whose icon was
  // an svg) would stand as "[](...)" in the text.
  if (tag == "a") return stats.text == 0 && !html::select_first(element, "img, picture, video");
  if (!one_of(tag, kBlockTags)) return false;
  if (class_weight(element) < 0 || unlikely_part(element)) return true;
  if (teasers_are_chrome && tag != "figure" && tag != "details" && teaser_list(element, readable))
    return true;
  return one_of(tag, kLinkListTags) && stats.text > 0 &&
         static_cast<double>(stats.link_text) > kChromeLinkDensity * static_cast<double>(stats.text) &&
         !in_table_cell(element);
}

}  // namespace clip
