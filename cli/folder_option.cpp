/*
 * Reads the first --folder value and hands it to app::folder_named.
 */
#include "cli/folder_option.h"

#include "app/options.h"

namespace cli {

std::expected<std::optional<notefile::Folder>, Fail> folder_option(const Flags& flags) {
  return app::folder_named(flags.value("folder"));
}

}  // namespace cli
