#pragma once
// Vault health: the doctor verb.
#include <string>
#include <vector>

#include "app/context.h"
#include "store/health.h"

namespace app {

struct DoctorResult {
  std::filesystem::path vault_root;
  std::filesystem::path index_path;
  store::Health health;
  // Markdown files outside the six folders, which no verb sees as notes
  // (notefile/stray_markdown.h); not part of the report's fixed members.
  std::vector<std::string> stray;
};

// Never fails: what cannot be read is reported in the health.
[[nodiscard]] DoctorResult doctor(const Context& context);

}  // namespace app
