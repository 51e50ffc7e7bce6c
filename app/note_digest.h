#pragma once
// A note's version as a digest of its bytes: what a reader is given and an
// editor passes back so that an edit made on a stale read is refused.
#include <string>
#include <string_view>

namespace app {

// "sha256:<hex>" (or "fnv1a64:<hex>" where SHA-256 is unavailable); it
// changes when any byte of the text does.
[[nodiscard]] std::string note_digest(std::string_view text);

}  // namespace app
