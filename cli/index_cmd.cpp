#include "cli/verbs.h"

namespace cli {

Outcome cmd_search(const Args&) { return not_available("search"); }
Outcome cmd_list(const Args&) { return not_available("list"); }
Outcome cmd_reindex(const Args&) { return not_available("reindex"); }

}  // namespace cli
