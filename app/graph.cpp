/*
 * Reads the curated estate map note and scans directories for programs. estate_map parses an empty
 * text when the note cannot be read and reports that it was absent. scan needs HOME, loads the
 * fleet index from the projects root when one is set, expands each given root against HOME, and
 * uses the default roots when none is given.
 */
#include "app/graph.h"

#include "core/fleet_index.h"
#include "graph/roots.h"
#include "util/fs.h"

namespace app {

namespace fs = std::filesystem;

EstateMap estate_map(const Context& context) {
  const auto text = util::read_file_text(context.places.vault_root / kEstateMap);
  const bool exists = text.has_value();
  return {graph::parse_mine(exists ? std::string_view(*text) : std::string_view()), exists};
}

Expected<graph::Graph> scan(const Context& context, const ScanRequest& request) {
  const auto& places = context.places;
  if (!places.home) return failure("HOME is not set", 1);
  const fs::path& home = *places.home;
  const core::FleetIndex fleet =
      places.projects_root ? core::FleetIndex::load_from(*places.projects_root) : core::FleetIndex{};
  std::vector<fs::path> roots;
  for (const auto& value : request.roots) roots.push_back(graph::expand_root(value, home));
  // The default roots come from HOME and the fleet index, so they differ with the projects root.
  if (roots.empty()) roots = graph::default_roots(home, fleet);
  return graph::scan(roots, home, fleet);
}

}  // namespace app
