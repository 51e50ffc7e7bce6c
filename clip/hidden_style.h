#pragma once
// Parts of a page its own markup hides from the reader: an inline style of
// "display: none" or "visibility: hidden". A page's scripts may show them
// later (tabs, a menu's flyout, a comment form), but a reading view shows
// what the page shows.
#include <string_view>

#include "html/html.h"

namespace clip {

// Whether a style attribute's declarations hide the element: display none
// or visibility hidden (any case, any white space, !important allowed); a
// later declaration of the same property overrides an earlier one.
bool style_hides(std::string_view style);

// Whether the element's own style attribute hides it.
bool hidden_by_style(html::Element element);

// Whether a formula's source is below the element: MathML or a MathJax
// script. Pages hide such copies (Wikipedia's MathML beside the picture
// of the formula it shows) for the converter to read, not to drop.
bool holds_formula(html::Element element);

}  // namespace clip
