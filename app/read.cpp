#include "app/read.h"

#include "app/note_digest.h"
#include "notefile/location.h"
#include "secrets/redact.h"
#include "util/unicode.h"

namespace app {

Expected<ReadResult> read_note(const Context& context, const ReadRequest& request) {
  auto text = notefile::read_note(context.places.vault_root, request.path);
  if (!text) return failure(text.error());
  ReadResult result{util::to_valid_utf8(request.path), secrets::SecretRedactor().redact(*text).text, {}};
  if (request.digest) result.digest = note_digest(*text);
  return result;
}

}  // namespace app
