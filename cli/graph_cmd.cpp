/*
 * Implements the graph verb. It shows the vault's curated estate map, or with --scan a scan of
 * project roots. The result is a drawing when --format is given, and JSON or text otherwise. Every
 * printed string passes through redaction first.
 */
#include <string>

#include "app/graph.h"
#include "cli/drawing.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verbs.h"
#include "draw/diagram.h"
#include "graph/diagram.h"
#include "render/graph_render.h"
#include "render/redacted.h"
#include "secrets/names.h"
#include "util/json.h"
#include "util/quote.h"

namespace cli {

namespace {

// Project directories and manifests may be named with a key: what is printed
// shows keys as placeholders, as the drawings and the MCP server do.
void print_json(util::Json j) {
  // Strings inside the JSON are redacted before it is serialized.
  render::redact_strings(j);
  out(util::dump(j) + "\n");
}

void print_text(std::string_view text) { out(secrets::shown(text)); }

// The curated map: the vault's estate-map note.
Outcome show_curated(const Flags& flags, const app::Context& context, std::optional<draw::Format> format) {
  const app::EstateMap found = app::estate_map(context);
  // --format takes precedence over --json.
  if (format) return print_drawing(graph::mine_diagram(found.map), *format);
  if (flags.json()) {
    print_json(render::mine_to_json(found.map, found.exists, app::kEstateMap));
  } else {
    print_text(render::mine_to_text(found.map, found.exists, app::kEstateMap));
  }
  return {};
}

Outcome show_scan(const Flags& flags, const app::Context& context, std::optional<draw::Format> format) {
  // Every --root value is passed on in command-line order; with none, roots is empty.
  const auto g = app::scan(context, {.roots = flags.all_values("root")});
  if (!g) return std::unexpected(g.error());
  if (format) return print_drawing(graph::scan_diagram(*g), *format);
  if (flags.json()) {
    print_json(render::scan_to_json(*g));
  } else {
    print_text(render::scan_to_text(*g));
  }
  return {};
}

}  // namespace

Outcome cmd_graph(const Flags& flags, const app::Context& context) {
  if (!flags.positional.empty()) {
    // Any positional argument is a usage failure with exit status 2.
    return fail("graph takes no positional arguments (got " + util::quoted(flags.positional.front()) +
                    ") \xE2\x80\x94 try `vorna quelm graph --json`",
                2);
  }
  const auto format = format_option(flags);
  if (!format) return std::unexpected(format.error());
  // The --scan switch picks the scan; format is passed on as an optional that is empty when
  // --format was not given.
  return flags.has("scan") ? show_scan(flags, context, *format) : show_curated(flags, context, *format);
}

}  // namespace cli
