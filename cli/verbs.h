/*
 * Declares the command handlers, one per verb, all with the same signature: the parsed flags and
 * the application context in, an Outcome out. The verb table pairs each verb name, usage line and
 * option lists with one of these functions, and the table test requires every entry to carry a
 * non-null handler and a non-empty summary.
 */
#pragma once
// The verb handlers: the parsed arguments after the verb in, success or
// Fail out. The verb table (verb_table.cpp) names each with its options.
#include "app/context.h"
#include "cli/fail.h"
#include "cli/flags.h"

namespace cli {

// Because every handler has this one shape, the table can hold them all as one kind of function
// pointer and dispatch by name alone.
Outcome cmd_note(const Flags& flags, const app::Context& context);
Outcome cmd_clip(const Flags& flags, const app::Context& context);
Outcome cmd_read(const Flags& flags, const app::Context& context);
Outcome cmd_list(const Flags& flags, const app::Context& context);
Outcome cmd_path(const Flags& flags, const app::Context& context);
Outcome cmd_graph(const Flags& flags, const app::Context& context);
Outcome cmd_search(const Flags& flags, const app::Context& context);
Outcome cmd_doctor(const Flags& flags, const app::Context& context);
Outcome cmd_extract(const Flags& flags, const app::Context& context);
Outcome cmd_reindex(const Flags& flags, const app::Context& context);
Outcome cmd_links(const Flags& flags, const app::Context& context);
Outcome cmd_tags(const Flags& flags, const app::Context& context);
Outcome cmd_mv(const Flags& flags, const app::Context& context);
Outcome cmd_edit(const Flags& flags, const app::Context& context);
Outcome cmd_completion(const Flags& flags, const app::Context& context);
Outcome cmd_import(const Flags& flags, const app::Context& context);
Outcome cmd_audit(const Flags& flags, const app::Context& context);
Outcome cmd_mcp(const Flags& flags, const app::Context& context);
Outcome cmd_lsp(const Flags& flags, const app::Context& context);
Outcome cmd_daily(const Flags& flags, const app::Context& context);
Outcome cmd_rm(const Flags& flags, const app::Context& context);
Outcome cmd_help(const Flags& flags, const app::Context& context);

}  // namespace cli
