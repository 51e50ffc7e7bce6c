#pragma once
// JSON on its way out, with every string (keys included) through secret
// redaction, the shadow of disguises with it.
#include "secrets/redact.h"
#include "util/json.h"

namespace render {

void redact_strings(util::Json& j, const secrets::SecretRedactor& redactor = {});

}  // namespace render
