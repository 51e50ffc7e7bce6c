#pragma once
// What shell completion offers from the vault: the completion verb's note
// paths. The scripts themselves come from the command line's verb table.
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"

namespace app {

// The indexed note paths that start with `prefix`, one a line safe (a path
// holding a line feed is left out); nothing when there is no index yet, or
// it cannot be read (completion never creates one).
[[nodiscard]] std::vector<std::string> note_paths_starting(const Context& context, std::string_view prefix);

}  // namespace app
