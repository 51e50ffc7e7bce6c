#pragma once
// Lists of teasers to other pages: "more stories", a news stream, the
// cards of related articles. Each card is a short block whose headline is
// a link to another page, often with a picture and a line of summary; an
// article's own sections have headings that are not links elsewhere.
#include <cstddef>

#include "clip/readable_text.h"
#include "html/html.h"

namespace clip {

// A card holds at most this many bytes of readable text (a headline and a
// summary of a sentence or two).
inline constexpr std::size_t kMaxTeaserText = 600;
// A teaser list has at least this many cards among its element children...
inline constexpr std::size_t kMinTeasers = 3;

// Whether the element's headline is a link elsewhere: its first heading
// (h1 to h6) below it has readable text, at least half of it inside links
// whose target is not a place on the same page ("#...").
bool link_headed(html::Element card, const ReadableText& readable);

// Whether the element is a list of teasers: at least kMinTeasers of its
// element children, and at least half of them, are link-headed cards of at
// most kMaxTeaserText bytes of text, each holding its headline below it.
bool teaser_list(html::Element element, const ReadableText& readable);

// Readable text of the outermost teaser lists at or below scope. When it is
// nearly all the scope's text the page is an index (a section front, a blog's
// home page) and its teasers are its content.
std::size_t teaser_text(html::Element scope, const ReadableText& readable);

// An article's body is a run of paragraphs; an index page's text is its
// cards. Whether some element at or below scope, outside teaser lists, has
// at least kMinRunParagraphs p children of kMinRunParagraphText bytes of
// readable text or more.
inline constexpr std::size_t kMinRunParagraphs = 3;
inline constexpr std::size_t kMinRunParagraphText = 80;
bool paragraph_run(html::Element scope, const ReadableText& readable);

}  // namespace clip
