#pragma once
// Page chrome inside a chosen content element: blocks that a reading view
// leaves out although no junk selector names them — link lists (related
// stories, tag clouds, kudos), parts whose role or class says they are
// navigation, asides or comments, links left with nothing to show, and the
// heading that repeats the page's title.
#include <cstddef>
#include <string_view>

#include "clip/readable_text.h"
#include "html/html.h"

namespace clip {

// A block whose text is more than this share link text is a link list.
inline constexpr double kChromeLinkDensity = 0.5;

// Whether the element is a chrome block of a content element holding
// scope_text bytes of readable text. A block holding most of that text
// (kJunkHolderShare) is the content's own wrapper and never chrome. Lists
// of teasers (see teaser_list.h) are chrome when teasers_are_chrome.
bool chrome_block(html::Element element, const ReadableText& readable, std::size_t scope_text,
                  bool teasers_are_chrome = true);

// Whether a heading's text repeats the title: compared with ASCII letters
// lower-cased and punctuation runs as one blank, the one holds the other and
// covers at least half of the title (at least three quarters of the heading
// when the heading is the longer).
bool repeats_title(std::string_view heading, std::string_view title);

}  // namespace clip
