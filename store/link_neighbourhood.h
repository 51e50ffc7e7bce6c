#pragma once
// One note's neighbourhood in the link graph: what `links --graph --around`
// draws.
#include <cstddef>
#include <string_view>

#include "store/links_query.h"

namespace store {

// The notes at most `depth` links away from the note at `path`, following
// links either way (the note itself at depth 0), with the links among
// them; and the dangling targets cited by the notes closer than `depth`
// (a dangling target is one link away from each note citing it), their
// citing notes kept to those drawn. Orders as in `graph`. A path that is
// not one of the graph's notes gives an empty graph.
LinkGraph neighbourhood(const LinkGraph& graph, std::string_view path, std::size_t depth);

}  // namespace store
