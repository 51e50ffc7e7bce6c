#include "app/links.h"

#include "app/note_address.h"
#include "app/options.h"

namespace app {

Expected<void> check_reports(const LinksRequest& r) {
  if (r.unresolved && r.orphans)
    return failure("--unresolved and --orphans are separate reports — give one", 2);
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
  if (note) {
    auto address = address_note(context, *request.path);
    if (!address) return std::unexpected(address.error());
    path = std::move(address->path);
  }
  auto opened = open_index(context);
  if (!opened) return std::unexpected(opened.error());
  store::Index& index = opened->get();
  LinksResult result{.folder = *picked, .found = {}, .ambiguous = {}};
  if (request.graph) {
    auto g = store::link_graph(index, *picked);
    if (!g) return failure(g.error());
    result.found = std::move(*g);
  } else if (request.unresolved) {
    auto targets = store::dangling_targets(index, *picked);
    if (!targets) return failure(targets.error());
    result.found = std::move(*targets);
    auto ambiguous = store::ambiguous_targets(index, *picked);
    if (!ambiguous) return failure(ambiguous.error());
    result.ambiguous = std::move(*ambiguous);
  } else if (request.orphans) {
    auto notes = store::orphan_notes(index, *picked);
    if (!notes) return failure(notes.error());
    result.found = std::move(*notes);
  } else {
    auto found = store::note_links(index, path);
    if (!found) return failure(found.error());
    result.found = NoteLinksResult{std::move(path), std::move(*found)};
  }
  return result;
}

}  // namespace app
