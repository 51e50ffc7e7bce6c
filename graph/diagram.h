#pragma once
// The estate map and the machine layer as drawings.
#include "draw/diagram.h"
#include "graph/mine.h"
#include "graph/scan.h"

namespace graph {

// Groups are the note's groups; a program named only in a link joins an
// "ungrouped" group.
draw::Diagram mine_diagram(const MineMap& map);
// Declared programs are grouped by domain, in the legend's colours; the rest
// by family.
draw::Diagram scan_diagram(const Graph& g);

}  // namespace graph
