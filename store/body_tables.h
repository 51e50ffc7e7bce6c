#pragma once
// The tables derived from note bodies beside the specified ones: the tags
// written in bodies (inline_tag_rows.h) and CJK text (cjk_text.h). An index
// written before they existed has notes without their rows; it is marked
// when the tables are created, and the next reindex reads every note once.
#include "notefile/error.h"
#include "store/sqlite.h"

namespace store {

// Creates the tables when missing, marking an index that has notes already.
[[nodiscard]] notefile::Result<void> create_body_tables(Connection& db);
// Whether the index is marked: its notes' body rows are still to be written.
[[nodiscard]] bool body_rows_behind(Connection& db);
// Drops the mark, once every note has been written again.
[[nodiscard]] notefile::Result<void> mark_body_rows_current(Connection& db);

}  // namespace store
