#pragma once
// The graph verb's two maps as JSON and as short text reports.
#include <string>
#include <string_view>

#include "graph/mine.h"
#include "graph/scan.h"
#include "util/json.h"

namespace render {

// The machine layer.
util::Json scan_to_json(const graph::Graph& g);
// The header and the most depended-upon programs; ends with a line feed.
std::string scan_to_text(const graph::Graph& g);

// The curated map; `exists` tells whether its note was there to read.
util::Json mine_to_json(const graph::MineMap& map, bool exists, std::string_view note_path);
// Ends with a line feed.
std::string mine_to_text(const graph::MineMap& map, bool exists, std::string_view note_path);

}  // namespace render
