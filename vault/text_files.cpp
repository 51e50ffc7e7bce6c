/*
 * Classifies file contents as text or binary, using NUL bytes and UTF-8 validity.
 */
#include "vault/text_files.h"

#include "util/unicode.h"

namespace vault {

bool is_text(std::string_view bytes) {
  if (bytes.substr(0, kTextProbeBytes).find('\0') != std::string_view::npos) return false;
  return util::valid_utf8(bytes);
}

}  // namespace vault
