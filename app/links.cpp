/*
 * Checks a links request and answers one of four reports from the index: a note's links and
 * backlinks, the links that point at no note together with the names several notes answer to, the
 * notes nothing links to, or the link graph, which can be cut down to one note's neighbourhood.
 * check_reports refuses flags that conflict, with code 2, before any index is opened. links then
 * resolves note names through address_note, opens the index and fills the member of the variant
 * that matches the report.
 */
#include "app/links.h"

#include <charconv>

#include "app/note_address.h"
#include "app/options.h"
#include "store/link_neighbourhood.h"
#include "util/quote.h"
#include "util/unicode.h"

namespace app {

namespace {

// The reach of --around: --depth as a whole number (1 when absent), or
// nothing when it is not one.
std::optional<std::size_t> depth_of(const LinksRequest& r) {
  // An absent --depth reaches one link.
  if (!r.depth) return 1;
  const std::string_view text = util::trim(*r.depth);
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "2" gives 2 and " 3 " gives 3 after trimming; "2x" leaves end short of the text's end, and
  // "1001" is above the cap, so both give nothing. "0" passes.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 1000)
    return std::nullopt;
  return value;
}

}  // namespace

Expected<void> check_reports(const LinksRequest& r) {
  if (r.unresolved && r.orphans)
    return failure("--unresolved and --orphans are separate reports — give one", 2);
  if (r.around && !r.graph)
    return failure("--around draws a note's neighbourhood in the link graph — add --graph", 2);
  if (r.depth && !r.around) return failure("--depth says how far --around reaches — add --around <note>", 2);
  if (r.around && r.folder)
    return failure("--around and --folder each choose the notes to draw — give one", 2);
  // depth_of is called only when --depth was given, so an absent depth is never refused here.
  if (r.depth && !depth_of(r)) {
    return failure("--depth takes a whole number of links, such as 2, got " + util::quoted(*r.depth), 2);
  }
  if (r.graph && (r.unresolved || r.orphans || r.path)) {
    return failure(
        "--graph draws every note's links (or one --folder's) — give it no note path, --unresolved or "
        "--orphans",
        2);
  }
  return {};
}

Expected<LinksResult> links(const Context& context, const LinksRequest& request) {
  if (auto checked = check_reports(request); !checked) return std::unexpected(checked.error());
  // The single-note mode is whatever none of the three reports asks for.
  const bool note = !request.unresolved && !request.orphans && !request.graph;
  if (note && !request.path) {
    return failure(
        "a vault-relative path is required — e.g. `vorna quelm links Raw/some-note.md`, or "
        "`vorna quelm links --unresolved`",
        2);
  }
  const auto picked = folder_named(request.folder);
  if (!picked) return std::unexpected(picked.error());
  std::string path;
  // --around needs --graph and the single-note mode needs no --graph, so at most one of these two
  // blocks sets path.
  if (request.around) {
    auto address = address_note(context, *request.around);
    if (!address) return std::unexpected(address.error());
    path = std::move(address->path);
  }
  if (note) {
    auto address = address_note(context, *request.path);
    if (!address) return std::unexpected(address.error());
    path = std::move(address->path);
  }
  auto opened = open_index(context);
  if (!opened) return std::unexpected(opened.error());
  store::Index& index = opened->get();
  // folder is empty when no folder was named, and the queries are then given no folder.
  LinksResult result{.folder = *picked, .around = {}, .found = {}, .ambiguous = {}};
  if (request.graph) {
    auto g = store::link_graph(index, *picked);
    if (!g) return failure(g.error());
    // check_reports has already refused a --depth that is not a whole number, so depth_of holds a
    // value here.
    if (request.around) {
      *g = store::neighbourhood(*g, path, *depth_of(request));
      // The note as the graph holds it: one not indexed yet is not there.
      for (const auto& n : g->notes) {
        if (n.path == path) result.around = n;
      }
      // A note that was resolved but is not in the graph fails as not found.
      if (!result.around) return failure(notefile::VaultError::not_found(path));
    }
    result.found = std::move(*g);
  } else if (request.unresolved) {
    auto targets = store::dangling_targets(index, *picked);
    if (!targets) return failure(targets.error());
    result.found = std::move(*targets);
    // A failure of either query fails the whole report.
    auto ambiguous = store::ambiguous_targets(index, *picked);
    if (!ambiguous) return failure(ambiguous.error());
    result.ambiguous = std::move(*ambiguous);
  } else if (request.orphans) {
    auto notes = store::orphan_notes(index, *picked);
    if (!notes) return failure(notes.error());
    result.found = std::move(*notes);
  } else {
    // The path here is the one address_note gave, and it is returned with the links.
    auto found = store::note_links(index, path);
    if (!found) return failure(found.error());
    result.found = NoteLinksResult{std::move(path), std::move(*found)};
  }
  return result;
}

}  // namespace app
