#pragma once
// The vault's link graph as a drawing and as JSON.
#include <optional>

#include "draw/diagram.h"
#include "notefile/folder.h"
#include "store/ambiguous_links.h"
#include "store/links_query.h"
#include "util/json.h"

namespace render {

// Notes clustered and coloured by folder (the six folders first, in their
// fixed order, so a folder keeps its colour), labelled by title, with path,
// folder and tags on hover; resolved links as edges; each dangling target
// one node drawn apart, with an edge from every note that cites it. Notes
// whose titles repeat in the drawing add their folder, or their path when
// the folder repeats too. `around` names the note a neighbourhood is drawn
// around, for the title.
draw::Diagram notes_diagram(const store::LinkGraph& g, std::optional<notefile::Folder> folder,
                            const store::GraphNote* around = nullptr);

// {"notes":[{"path","title","folder","tags"}],"links":[{"from","to"}],
//  "unresolved":[{"name","count","notes"}]}
util::Json link_graph_json(const store::LinkGraph& g);

// Every text of the graph (paths, titles, tags, link names) through secret
// redaction, for printing as JSON.
void redact_graph(store::LinkGraph& g);

// The dangling targets as `links --unresolved --json` prints them.
util::Json dangling_json(const std::vector<store::DanglingTarget>& targets);

// The names several notes answer to: [{"name","path","also","notes"}].
util::Json ambiguous_json(const std::vector<store::AmbiguousTarget>& targets);

}  // namespace render
