#include <filesystem>
#include <string>

#include "cli/drawing.h"
#include "cli/flags.h"
#include "cli/graph_render.h"
#include "cli/io.h"
#include "cli/verbs.h"
#include "core/fleet_index.h"
#include "core/home.h"
#include "draw/diagram.h"
#include "graph/diagram.h"
#include "graph/mine.h"
#include "graph/roots.h"
#include "graph/scan.h"
#include "util/fs.h"
#include "util/json.h"
#include "util/quote.h"
#include "vault/location.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* kEstateMap = "concept/estate-map.md";

void print_json(const util::Json& j) { out(util::dump(j) + "\n"); }

// The curated map: the vault's estate-map note; a missing or unreadable
// note is an empty map.
Outcome show_curated(const Flags& flags, std::optional<draw::Format> format) {
  const auto text = util::read_file_text(vault::vault_root() / kEstateMap);
  const bool exists = text.has_value();
  const graph::MineMap map = graph::parse_mine(exists ? std::string_view(*text) : std::string_view());
  if (format) return print_drawing(graph::mine_diagram(map), *format);
  if (flags.json()) {
    print_json(mine_to_json(map, exists, kEstateMap));
  } else {
    out(mine_to_text(map, exists, kEstateMap));
  }
  return {};
}

Outcome show_scan(const Flags& flags, std::optional<draw::Format> format) {
  const auto home_value = core::env_value("HOME");
  if (!home_value) return fail("HOME is not set", 1);
  const fs::path home(*home_value);
  const core::FleetIndex fleet = core::FleetIndex::load().value_or(core::FleetIndex{});

  std::vector<fs::path> roots;
  for (const auto& value : flags.all_values("root")) roots.push_back(graph::expand_root(value, home));
  if (roots.empty()) roots = graph::default_roots(home, fleet);

  const graph::Graph g = graph::scan(roots, home, fleet);
  if (format) return print_drawing(graph::scan_diagram(g), *format);
  if (flags.json()) {
    print_json(scan_to_json(g));
  } else {
    out(scan_to_text(g));
  }
  return {};
}

}  // namespace

Outcome cmd_graph(const Flags& flags) {
  if (!flags.positional.empty()) {
    return fail("graph takes no positional arguments (got " + util::quoted(flags.positional.front()) +
                    ") \xE2\x80\x94 try `vorna quelm graph --json`",
                2);
  }
  const auto format = format_option(flags);
  if (!format) return std::unexpected(format.error());
  return flags.has("scan") ? show_scan(flags, *format) : show_curated(flags, *format);
}

}  // namespace cli
