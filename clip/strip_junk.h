#pragma once
// Clutter removal inside one content element: scripts, styles, navigation,
// footers, adverts, banners, hidden parts. The element is serialised and
// parsed again on its own; every element of that copy that a junk selector
// matches, or that serialises exactly like such a match, is cut out, in one
// walk, so the work grows with the size of the element and not with the
// number of matches times its size.
#include <cstddef>
#include <string>
#include <string_view>

#include "html/html.h"

namespace clip {

// Share of the element's readable text above which a form or a class or id
// junk match is taken for the element's own wrapper (a
// "content-with-sidebar" div, a page-wide form, the element itself) and kept.
inline constexpr double kJunkHolderShare = 0.8;

struct Cleaned {
  std::string html;  // the element's own HTML with the junk cut out
  std::size_t text = 0;  // readable text left in it (see ReadableText)
  std::size_t chrome_text = 0;  // readable text of the chrome blocks cut (Cleaning::Reading)
};

enum class Cleaning {
  EveryMatch,  // every junk match is cut
  KeepHolders,  // a match holding more than kJunkHolderShare of the text stays
  // As KeepHolders, with the advert selectors matching only where "ad-"
  // begins a word (see names_ad); parts an inline style hides (see
  // hidden_style.h) and chrome blocks (see chrome_block.h) go too.
  Reading,
};

// title: with Cleaning::Reading, the first h1 or h2 goes when it repeats
// it (see repeats_title).
Cleaned clean_element(html::Element element, Cleaning cleaning = Cleaning::KeepHolders,
                      std::string_view title = {});

// Whether "ad-" begins a word of a class or id list ("ad-slot",
// "top-ad-box"), not the end of one ("read-more", "thread-list"): in a
// reading view the advert selectors match only then.
bool names_ad(std::string_view names);

// The element's own HTML with its junk cut out (text holders kept).
std::string strip_junk_from_element(html::Element element);

}  // namespace clip
