#pragma once
// Secrets still standing in the vault's files, and Markdown files the index
// never sees: the audit verb.
#include "app/context.h"
#include "app/notices.h"
#include "vault/audit.h"

namespace app {

struct AuditRequest {
  bool fix = false;  // redact the secrets found in place, then refresh the index
};

// A fix the index cannot follow is a warning, not a failure.
[[nodiscard]] Expected<vault::AuditReport> audit(const Context& context, const AuditRequest& request,
                                                 const Notices& notices);

}  // namespace app
