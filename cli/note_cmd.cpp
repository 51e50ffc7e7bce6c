#include "cli/verbs.h"

namespace cli {

Outcome cmd_note(const Args&) { return not_available("note"); }

}  // namespace cli
