#include "cli/folder_option.h"

#include "util/quote.h"

namespace cli {

std::expected<std::optional<vault::Folder>, Fail> folder_option(const Flags& flags) {
  const auto value = flags.value("folder");
  if (!value) return std::nullopt;
  auto folder = vault::parse_folder(*value);
  if (!folder) {
    return fail("unknown folder " + util::quoted(*value) +
                    " — use one of inbox, raw, summary, concept, entity, doctrine",
                2);
  }
  return folder;
}

}  // namespace cli
