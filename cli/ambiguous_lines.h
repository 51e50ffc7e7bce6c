#pragma once
// The text lines naming link names several notes answer to, shared by
// `links --unresolved` and `audit`.
#include <string>
#include <vector>

#include "store/ambiguous_links.h"

namespace cli {

// One line a passed-over note: "ambiguous", the name, the note the links
// go to and the other note answering to the name, separated by tabs.
std::string ambiguous_lines(const std::vector<store::AmbiguousTarget>& targets);

}  // namespace cli
