#pragma once
// The verb handlers: the parsed arguments after the verb in, success or
// Fail out. The verb table (verb_table.cpp) names each with its options.
#include "cli/fail.h"
#include "cli/flags.h"

namespace cli {

Outcome cmd_note(const Flags& flags);
Outcome cmd_clip(const Flags& flags);
Outcome cmd_read(const Flags& flags);
Outcome cmd_list(const Flags& flags);
Outcome cmd_path(const Flags& flags);
Outcome cmd_graph(const Flags& flags);
Outcome cmd_search(const Flags& flags);
Outcome cmd_doctor(const Flags& flags);
Outcome cmd_extract(const Flags& flags);
Outcome cmd_reindex(const Flags& flags);
Outcome cmd_links(const Flags& flags);
Outcome cmd_tags(const Flags& flags);
Outcome cmd_mv(const Flags& flags);
Outcome cmd_edit(const Flags& flags);
Outcome cmd_completion(const Flags& flags);
Outcome cmd_import(const Flags& flags);
Outcome cmd_audit(const Flags& flags);
Outcome cmd_mcp(const Flags& flags);

}  // namespace cli
