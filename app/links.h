#pragma once
// Links between notes: the links verb.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/context.h"
#include "notefile/folder.h"
#include "store/ambiguous_links.h"
#include "store/links_query.h"

namespace app {

struct LinksRequest {
  // One note's links and backlinks by its vault-relative path, unless one
  // of the reports is asked for.
  std::optional<std::string> path;
  bool unresolved = false;  // every link that points at no note
  bool orphans = false;  // the notes nothing links to
  bool graph = false;  // every note and link
  std::optional<std::string> folder;  // the reports: one folder's notes
  // With graph: only the notes within `depth` links of this one (named as
  // address_note reads it), either way.
  std::optional<std::string> around;
  std::optional<std::string> depth;  // a whole number; 1 when not given
};

// The usage failures (code 2) of reports asked for together.
[[nodiscard]] Expected<void> check_reports(const LinksRequest& request);

struct NoteLinksResult {
  std::string path;  // the note's path as the index holds it
  store::NoteLinks links;
};

struct LinksResult {
  std::optional<notefile::Folder> folder;
  // With --around: the note drawn around, as the graph holds it.
  std::optional<store::GraphNote> around;
  std::variant<NoteLinksResult, std::vector<store::DanglingTarget>, std::vector<store::OrphanNote>,
               store::LinkGraph>
      found;
  // With --unresolved: the names several notes answer to that links use.
  std::vector<store::AmbiguousTarget> ambiguous;
};

[[nodiscard]] Expected<LinksResult> links(const Context& context, const LinksRequest& request);

}  // namespace app
