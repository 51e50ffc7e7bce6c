#pragma once
// The verb handlers: arguments after the verb in, success or Fail out.
#include "cli/fail.h"

namespace cli {

Outcome cmd_note(const Args& args);
Outcome cmd_clip(const Args& args);
Outcome cmd_read(const Args& args);
Outcome cmd_list(const Args& args);
Outcome cmd_path(const Args& args);
Outcome cmd_graph(const Args& args);
Outcome cmd_search(const Args& args);
Outcome cmd_doctor(const Args& args);
Outcome cmd_extract(const Args& args);
Outcome cmd_reindex(const Args& args);

// The failure of a verb whose handler is not built yet.
Outcome not_available(const char* verb);

}  // namespace cli
