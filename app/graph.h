#pragma once
// The estate map: the graph verb's curated map and its machine layer.
#include <string>
#include <vector>

#include "app/context.h"
#include "graph/mine.h"
#include "graph/scan.h"

namespace app {

// The vault note that holds the curated map.
inline constexpr const char* kEstateMap = "concept/estate-map.md";

struct EstateMap {
  graph::MineMap map;
  bool exists = false;  // whether the note was there to read
};

// The curated map; a missing or unreadable note is an empty map.
[[nodiscard]] EstateMap estate_map(const Context& context);

struct ScanRequest {
  // Where to look, as given (a leading ~ is HOME); the default roots when
  // empty.
  std::vector<std::string> roots;
};

// The programs under the roots, wired by their declared dependencies.
// Fails only when HOME is not set.
[[nodiscard]] Expected<graph::Graph> scan(const Context& context, const ScanRequest& request);

}  // namespace app
