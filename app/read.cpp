#include "app/read.h"

#include "app/note_address.h"
#include "app/note_digest.h"
#include "notefile/location.h"
#include "secrets/redact.h"
#include "util/unicode.h"

namespace app {

Expected<ReadResult> read_note(const Context& context, const ReadRequest& request) {
  auto address = address_note(context, request.path);
  if (!address) return std::unexpected(address.error());
  // A path read as given is named as given when the file cannot be read.
  auto text =
      notefile::read_note(context.places.vault_root, address->as_given ? request.path : address->path);
  if (!text) return failure(text.error());
  ReadResult result{util::to_valid_utf8(request.path), secrets::SecretRedactor().redact(*text).text, {}};
  if (request.digest) result.digest = note_digest(*text);
  return result;
}

}  // namespace app
