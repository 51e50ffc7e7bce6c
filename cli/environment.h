#pragma once
// The process environment, read once at the door: the places every verb is
// given, and the few other variables the front end itself uses.
#include <optional>
#include <string>

#include "app/context.h"

namespace cli {

// The environment's placing variables.
[[nodiscard]] app::Environment read_environment();

// One variable's raw value; none when unset.
[[nodiscard]] std::optional<std::string> env_value(const char* name);

}  // namespace cli
