#include "app/note_digest.h"

#include <cstdint>

#include "util/hex.h"
#include "util/sha256.h"

namespace app {

std::string note_digest(std::string_view text) {
  if (auto d = util::sha256(text)) return "sha256:" + util::hex(*d);
  // Without libcrypto: FNV-1a, which still changes with any byte.
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(h >> (56 - 8 * i));
  return "fnv1a64:" + util::hex(bytes);
}

}  // namespace app
