#pragma once
// The picture an img shows: its largest srcset candidate, its src, or the
// address a lazy-loading script would have put there; inside a picture
// element, the largest candidate of its sources too.
#include <string_view>

#include "html/html.h"

namespace clip {

// The address of a srcset's largest candidate: the greatest width
// descriptor ("800w") when any candidate has one, else the greatest density
// ("2x"; none counts as 1x); the later one on a tie. An address runs to
// white space and may hold commas; commas right after it, or the first one
// after its descriptors, end the candidate. Empty when the set has none.
std::string_view largest_candidate(std::string_view srcset);

// The address an img shows: the largest linkable candidate of its
// data-srcset or srcset (and of the source elements of an enclosing
// picture), else its src unless that is empty or not linkable (a data:
// placeholder), else data-src and its kin; else its src as written.
std::string_view image_source(html::Element img);

}  // namespace clip
