#pragma once
// Vault health: the doctor verb.
#include "app/context.h"
#include "store/health.h"

namespace app {

struct DoctorResult {
  std::filesystem::path vault_root;
  std::filesystem::path index_path;
  store::Health health;
};

// Never fails: what cannot be read is reported in the health.
[[nodiscard]] DoctorResult doctor(const Context& context);

}  // namespace app
