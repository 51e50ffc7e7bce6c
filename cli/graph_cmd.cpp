#include "cli/verbs.h"

namespace cli {

Outcome cmd_graph(const Args&) { return not_available("graph"); }

}  // namespace cli
