#include "cli/verbs.h"

namespace cli {

Outcome cmd_doctor(const Args&) { return not_available("doctor"); }

}  // namespace cli
