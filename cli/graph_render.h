#pragma once
// The machine layer as JSON and as a short text report.
#include <string>

#include "graph/scan.h"
#include "util/json.h"

namespace graph {

util::Json to_json(const Graph& g);
// The header and the most depended-upon programs; ends with a line feed.
std::string to_text(const Graph& g);

}  // namespace graph
