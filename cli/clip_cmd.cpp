#include "cli/verbs.h"

namespace cli {

Outcome cmd_clip(const Args&) { return not_available("clip"); }
Outcome cmd_extract(const Args&) { return not_available("extract"); }

}  // namespace cli
