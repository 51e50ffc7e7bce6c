// links: one note's outgoing links and backlinks, or the vault's dangling
// links (--unresolved), orphan notes (--orphans) or whole link graph
// (--graph).
#include "cli/drawing.h"
#include "cli/flags.h"
#include "cli/folder_option.h"
#include "cli/io.h"
#include "cli/links_graph.h"
#include "cli/open_index.h"
#include "cli/verbs.h"
#include "util/json.h"
#include "vault/index.h"
#include "vault/links_query.h"
#include "vault/location.h"
#include "vault/redact.h"

namespace cli {

namespace {

Outcome print_note_links(const std::string& path, const vault::NoteLinks& links, bool json) {
  if (json) {
    util::Json j = util::Json::object();
    j["path"] = path;
    util::Json outgoing = util::Json::array();
    for (const auto& l : links.outgoing) {
      util::Json o = util::Json::object();
      o["name"] = l.name;
      o["path"] = l.path.empty() ? util::Json(nullptr) : util::Json(l.path);
      o["kind"] = l.kind;
      outgoing.push_back(std::move(o));
    }
    util::Json backlinks = util::Json::array();
    for (const auto& l : links.backlinks) {
      util::Json o = util::Json::object();
      o["path"] = l.path;
      o["name"] = l.name;
      o["kind"] = l.kind;
      backlinks.push_back(std::move(o));
    }
    j["outgoing"] = std::move(outgoing);
    j["backlinks"] = std::move(backlinks);
    out(util::dump(j) + "\n");
    return {};
  }
  std::string text;
  for (const auto& l : links.outgoing) {
    text += "out\t" + l.name + "\t" + (l.path.empty() ? "(unresolved)" : l.path) + "\t" + l.kind + "\n";
  }
  for (const auto& l : links.backlinks) text += "in\t" + l.path + "\t" + l.name + "\t" + l.kind + "\n";
  out(text);
  return {};
}

// The link graph drawn in the --format given, as DOT without one, or as
// JSON with --json alone. --format wins over --json, as it does for graph.
Outcome print_link_graph(vault::LinkGraph g, std::optional<vault::Folder> folder,
                         std::optional<draw::Format> format, bool json) {
  if (format || !json) return print_drawing(notes_diagram(g, folder), format.value_or(draw::Format::Dot));
  const vault::SecretRedactor redactor;
  const auto clean = [&](std::string& text) { text = redactor.redact(text).text; };
  for (auto& n : g.notes) {
    clean(n.path);
    clean(n.title);
    for (auto& t : n.tags) clean(t);
  }
  for (auto& e : g.edges) {
    clean(e.from);
    clean(e.to);
  }
  for (auto& t : g.dangling) {
    clean(t.name);
    for (auto& n : t.notes) clean(n);
  }
  out(util::dump(link_graph_json(g)) + "\n");
  return {};
}

}  // namespace

Outcome cmd_links(const Flags& flags) {
  const bool unresolved = flags.has("unresolved"), orphans = flags.has("orphans"), graph = flags.has("graph");
  if (unresolved && orphans) return fail("--unresolved and --orphans are separate reports — give one", 2);
  if (graph && (unresolved || orphans || !flags.positional.empty())) {
    return fail(
        "--graph draws every note's links (or one --folder's) — give it no note path, --unresolved or "
        "--orphans",
        2);
  }
  const auto format = format_option(flags);
  if (!format) return std::unexpected(format.error());
  if (*format && !graph) return fail("--format draws the link graph — add --graph", 2);
  if (!unresolved && !orphans && !graph && flags.positional.empty()) {
    return fail(
        "a vault-relative path is required — e.g. `vorna quelm links Raw/some-note.md`, or "
        "`vorna quelm links --unresolved`",
        2);
  }
  const auto picked = folder_option(flags);
  if (!picked) return std::unexpected(picked.error());
  std::string path;
  if (!unresolved && !orphans && !graph) {
    auto rel = vault::indexed_path(vault::vault_root(), flags.positional.front());
    if (!rel) return fail(rel.error());
    path = std::move(*rel);
  }
  auto opened = open_index();
  if (!opened) return fail(opened.error());
  vault::Index& index = opened->get();

  if (graph) {
    auto g = vault::link_graph(index, *picked);
    if (!g) return fail(g.error());
    return print_link_graph(std::move(*g), *picked, *format, flags.json());
  }
  if (unresolved) {
    auto targets = vault::dangling_targets(index, *picked);
    if (!targets) return fail(targets.error());
    if (flags.json()) {
      out(util::dump(dangling_json(*targets)) + "\n");
      return {};
    }
    std::string text;
    for (const auto& t : *targets) {
      for (const auto& n : t.notes) text += t.name + "\t" + std::to_string(t.notes.size()) + "\t" + n + "\n";
    }
    out(text);
    return {};
  }
  if (orphans) {
    auto notes = vault::orphan_notes(index, *picked);
    if (!notes) return fail(notes.error());
    if (flags.json()) {
      util::Json arr = util::Json::array();
      for (const auto& n : *notes) {
        util::Json o = util::Json::object();
        o["path"] = n.path;
        o["title"] = n.title;
        arr.push_back(std::move(o));
      }
      out(util::dump(arr) + "\n");
      return {};
    }
    std::string text;
    for (const auto& n : *notes) text += n.path + "\t" + n.title + "\n";
    out(text);
    return {};
  }
  auto links = vault::note_links(index, path);
  if (!links) return fail(links.error());
  return print_note_links(path, *links, flags.json());
}

}  // namespace cli
