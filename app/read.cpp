#include "app/read.h"

#include "util/unicode.h"
#include "vault/location.h"
#include "vault/redact.h"

namespace app {

Expected<ReadResult> read_note(const Context& context, const ReadRequest& request) {
  auto text = vault::read_note(context.places.vault_root, request.path);
  if (!text) return failure(text.error());
  return ReadResult{util::to_valid_utf8(request.path), vault::SecretRedactor().redact(*text).text};
}

}  // namespace app
