#pragma once
// The --folder option shared by note, clip and list.
#include <optional>

#include "cli/flags.h"
#include "notefile/folder.h"

namespace cli {

// The folder named by the first --folder value; nothing when the option is
// absent; a usage failure when it names no folder.
std::expected<std::optional<notefile::Folder>, Fail> folder_option(const Flags& flags);

}  // namespace cli
