#pragma once
// The JSON of the index verbs' results, as `--json` prints them and the MCP
// server returns them.
#include <string>
#include <vector>

#include "app/doctor.h"
#include "app/links.h"
#include "app/read.h"
#include "store/index.h"
#include "store/links_query.h"
#include "store/tags_query.h"
#include "util/json.h"

namespace render {

// [{"path","title","folder","snippet"}]
[[nodiscard]] util::Json hits_json(const std::vector<store::Hit>& hits);
// [{"path","folder","title","note_type","source_url","tags","status",
//   "credibility","frontmatter_json","mtime","size","created_at"}]
[[nodiscard]] util::Json notes_json(const std::vector<notefile::Note>& notes);
// {"path","text"}
[[nodiscard]] util::Json read_json(const app::ReadResult& read);
// [{"tag","notes"}]
[[nodiscard]] util::Json tags_json(const std::vector<store::TagCount>& counts);
// {"path","outgoing":[{"name","path"|null,"kind"}],"backlinks":[{"path","name","kind"}]}
[[nodiscard]] util::Json note_links_json(const app::NoteLinksResult& links);
// [{"path","title"}]
[[nodiscard]] util::Json orphans_json(const std::vector<store::OrphanNote>& notes);
// {"vault_root","vault_root_exists","scaffolded","index_path","index_exists",
//  "notes_on_disk","notes_indexed","drift","index_error"}
[[nodiscard]] util::Json doctor_json(const app::DoctorResult& doctor);

}  // namespace render
