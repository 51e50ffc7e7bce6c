// links: one note's outgoing links and backlinks, or the vault's dangling
// links (--unresolved), orphan notes (--orphans) or whole link graph
// (--graph).
#include <variant>

#include "app/links.h"
#include "cli/ambiguous_lines.h"
#include "cli/drawing.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verbs.h"
#include "render/links_graph.h"
#include "render/results.h"
#include "util/json.h"

namespace cli {

namespace {

void print_note_links(const app::NoteLinksResult& found, bool json) {
  if (json) {
    out(util::dump(render::note_links_json(found)) + "\n");
    return;
  }
  std::string text;
  for (const auto& l : found.links.outgoing) {
    text += "out\t" + field(l.name) + "\t" + (l.path.empty() ? "(unresolved)" : field(l.path)) + "\t" +
            l.kind + "\n";
  }
  for (const auto& l : found.links.backlinks) {
    text += "in\t" + field(l.path) + "\t" + field(l.name) + "\t" + l.kind + "\n";
  }
  out(text);
}

// The link graph drawn in the --format given, as DOT without one, or as
// JSON with --json alone. --format wins over --json, as it does for graph.
Outcome print_link_graph(store::LinkGraph g, const app::LinksResult& result,
                         std::optional<draw::Format> format, bool json) {
  if (format || !json) {
    return print_drawing(render::notes_diagram(g, result.folder, result.around ? &*result.around : nullptr),
                         format.value_or(draw::Format::Dot));
  }
  render::redact_graph(g);
  out(util::dump(render::link_graph_json(g)) + "\n");
  return {};
}

}  // namespace

Outcome cmd_links(const Flags& flags, const app::Context& context) {
  app::LinksRequest request{.path = std::nullopt,
                            .unresolved = flags.has("unresolved"),
                            .orphans = flags.has("orphans"),
                            .graph = flags.has("graph"),
                            .folder = flags.value("folder"),
                            .around = flags.value("around"),
                            .depth = flags.value("depth")};
  if (!flags.positional.empty()) request.path = flags.positional.front();
  if (auto checked = app::check_reports(request); !checked) return std::unexpected(checked.error());
  const auto format = format_option(flags);
  if (!format) return std::unexpected(format.error());
  if (*format && !request.graph) return fail("--format draws the link graph — add --graph", 2);
  auto result = app::links(context, request);
  if (!result) return std::unexpected(result.error());

  if (auto* g = std::get_if<store::LinkGraph>(&result->found)) {
    return print_link_graph(std::move(*g), *result, *format, flags.json());
  }
  if (const auto* targets = std::get_if<std::vector<store::DanglingTarget>>(&result->found)) {
    if (flags.json()) {
      out(util::dump(render::dangling_json(*targets)) + "\n");
      return {};
    }
    // One batched key check over every printed name and path: a check per
    // field costs more than the query on a vault with many dangling links.
    std::vector<std::string_view> texts;
    for (const auto& t : *targets) {
      texts.push_back(t.name);
      texts.insert(texts.end(), t.notes.begin(), t.notes.end());
    }
    const auto shown = fields(texts);
    std::string text;
    std::size_t at = 0;
    for (const auto& t : *targets) {
      const std::string& name = shown[at++];
      for (std::size_t i = 0; i < t.notes.size(); ++i) {
        text += name + "\t" + std::to_string(t.notes.size()) + "\t" + shown[at++] + "\n";
      }
    }
    text += ambiguous_lines(result->ambiguous);
    out(text);
    return {};
  }
  if (const auto* notes = std::get_if<std::vector<store::OrphanNote>>(&result->found)) {
    if (flags.json()) {
      out(util::dump(render::orphans_json(*notes)) + "\n");
      return {};
    }
    std::vector<std::string_view> texts;
    for (const auto& n : *notes) {
      texts.push_back(n.path);
      texts.push_back(n.title);
    }
    const auto shown = fields(texts);
    std::string text;
    for (std::size_t i = 0; i < shown.size(); i += 2) text += shown[i] + "\t" + shown[i + 1] + "\n";
    out(text);
    return {};
  }
  print_note_links(std::get<app::NoteLinksResult>(result->found), flags.json());
  return {};
}

}  // namespace cli
