#pragma once
// Footnotes of a content element: the in-page links that call a note (a
// "[3]" in a sup, a link marked as a note reference) and the blocks that
// hold the notes, so the converter can write "[^3]" and "[^3]: text".
#include <string>
#include <string_view>
#include <unordered_map>

#include "html/html.h"
#include "html/tree.h"

namespace clip {

struct Footnotes {
  std::unordered_map<html::Node, std::string> calls;  // a link calling a note: its label
  std::unordered_map<html::Node, std::string> notes;  // the block holding a note: its label
  std::unordered_map<std::string, std::string> call_ids;  // ids of the calls (and their sups)
};

// The part of a link's href after "#", empty when there is none.
std::string_view fragment(html::Element link);

// The footnotes below root. A call is a link to "#id" (an address of the
// page, or of a copy of it, then "#id", counts too) inside a sup, or
// with a class naming a footnote or the role doc-noteref, whose text is a
// short label ("3", "[n 2]", "*"); its note is the element with that id,
// or the nearest block around it when that is an inline anchor. Labels
// come from the call's text without brackets, blanks made "-"; a label
// already taken by another note gets a running number.
Footnotes find_footnotes(html::Node root);

// Whether a link leads back from a note to its call: its fragment is the
// id of a call, or its class or role says so.
bool footnote_backlink(html::Element link, const Footnotes& notes);

}  // namespace clip
